/*
 * Turns a process's memory map into the address windows that a scan reads. scan_process_open opens
 * the process, reads its map, and has pe_image_spans find the PE modules by their headers;
 * scan_regions_select then drops what those spans or the mapping's own name mark as an image. What
 * remains is clamped and cut into overlapping windows, in the order of the map. The code keeps no
 * state, so each open works from a fresh map.
 */
#include "reader/memory_scans/scan_region.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "platform/process_module.h"

namespace qm::reader {
namespace {

// The second test catches versioned names such as "libfoo.so.6", which do not end in ".so".
bool shared_object(std::string_view name) {
  return name.ends_with(".so") || name.find(".so.") != std::string_view::npos;
}

bool pseudo_or_device(const platform::Mapping& m) {
  return m.path.starts_with("/dev/") || m.path == "[vvar]" || m.path == "[vdso]" || m.path == "[vsyscall]";
}

// Any overlap counts, not only full containment, and it rules out the whole mapping. Both ranges
// are half-open, so a mapping that starts exactly where an image ends is kept.
bool inside_image(const platform::Mapping& m, std::span<const ImageSpan> images) {
  return std::any_of(images.begin(), images.end(),
                     [&](const ImageSpan& s) { return m.start < s.end && m.end > s.start; });
}

}  // namespace

bool mapping_is_image(const platform::Mapping& m, std::span<const ImageSpan> images) {
  return pseudo_or_device(m) || shared_object(m.file_name()) || inside_image(m, images);
}

void scan_windows_add(std::uint64_t start, std::uint64_t end, std::uint64_t window, std::uint64_t overlap,
                      std::vector<ScanRegion>& out) {
  start = std::max(start, kScanFirstAddress);
  end = std::min(end, kScanEndAddress);
  if (start >= end) return;
  // `overlap` must be smaller than `window`, or the base would never advance. With 300 bytes, a
  // window of 128 and an overlap of 32, the windows start at 0, 96 and 192 and hold 128, 128 and
  // 108 bytes. Stopping once the rest fits avoids a last window made only of shared bytes.
  for (std::uint64_t base = start;; base += window - overlap) {
    out.push_back({base, std::min(end - base, window)});
    if (end - base <= window) break;
  }
}

std::vector<ScanRegion> scan_regions_select(std::span<const platform::Mapping> mappings,
                                            std::span<const ImageSpan> images) {
  std::vector<ScanRegion> out;
  for (const platform::Mapping& m : mappings) {
    if (!m.readable || !m.writable || m.executable) continue;
    if (mapping_is_image(m, images)) continue;
    scan_windows_add(m.start, m.end, kScanWindowMax, 32, out);
  }
  return out;
}

std::vector<ImageSpan> pe_image_spans(MemoryRead& memory, std::span<const platform::Mapping> mappings) {
  std::vector<ImageSpan> spans;
  std::array<std::uint8_t, 4096> header{};
  for (const platform::Mapping& m : mappings) {
    if (m.anonymous() || m.offset != 0 || !m.readable || m.path.empty() || m.path.front() == '[') continue;
    const std::size_t take = std::min<std::uint64_t>(header.size(), m.size());
    // The buffer is reused between mappings, so only the first `take` bytes belong to this one. A
    // failed read skips this mapping, not the whole search.
    if (!memory.read_into(m.start, std::span(header).first(take))) continue;
    if (auto size = platform::pe_image_size(std::span(header).first(take))) {
      // The span can reach past this mapping's end, which is how the module's sections in later
      // mappings come to be covered.
      spans.push_back({m.start, m.start + *size});
    }
  }
  return spans;
}

Result<ScanProcess> scan_process_open(std::uint32_t pid) {
  ReadResult<ProcessMemory> memory = game_process_open_for_read(pid);
  if (!memory) return std::unexpected(reader_error_display(memory.error()));
  auto mappings = platform::process_mappings_read(pid);
  if (!mappings) return std::unexpected(fmt::format("OpenProcess(query): {}", mappings.error()));
  // The spans are read through `memory`, so this has to happen before it is moved into the result.
  const std::vector<ImageSpan> images = pe_image_spans(*memory, *mappings);
  std::vector<ScanRegion> regions = scan_regions_select(*mappings, images);
  return ScanProcess{std::move(*memory), std::move(regions)};
}

}  // namespace qm::reader

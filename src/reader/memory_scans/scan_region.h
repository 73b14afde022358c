#pragma once
// The regions of the game's memory that a scan reads: writable data that no
// image maps, as the game's own allocator hands it out.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/process_maps.h"
#include "reader/memory/process_memory.h"
#include "reader/memory_scans/scan_records.h"
#include "util/result.h"

namespace qm::reader {

inline constexpr std::uint64_t kScanFirstAddress = 0x10000;
inline constexpr std::uint64_t kScanEndAddress = 0x7FFFFFFF0000;
// Windows keeps allocations apart that the kernel merges into one mapping:
// a larger mapping is read in windows of this size, consecutive windows
// sharing 32 bytes as chunks do, instead of being left out.
inline constexpr std::uint64_t kScanWindowMax = 128ull << 20;

// An address range [start, end) that a loaded image covers.
struct ImageSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// The regions to scan among `mappings` (ascending): readable, writable, not
// executable, within [0x10000, 0x7FFFFFFF0000), anonymous or of a file that
// is no image; images are shared objects and whatever lies inside one of
// `images` (a PE module and the section copies the compatibility layer
// puts beside its header as anonymous memory). Devices, [vvar] and [vdso]
// are left out. Ascending; large mappings split into windows.
std::vector<ScanRegion> scan_regions_select(std::span<const platform::Mapping> mappings,
                                            std::span<const ImageSpan> images);

// Whether no scan reads the mapping: a loaded image (a shared object, or
// inside one of `images`), a device, [vvar] or [vdso].
bool mapping_is_image(const platform::Mapping& m, std::span<const ImageSpan> images);

// [start, end), clamped to [0x10000, 0x7FFFFFFF0000), as windows of at most
// `window` bytes, each next one starting `overlap` bytes before the previous
// one ends; nothing when the clamp leaves nothing.
void scan_windows_add(std::uint64_t start, std::uint64_t end, std::uint64_t window, std::uint64_t overlap,
                      std::vector<ScanRegion>& out);

// The PE modules of the map: each file mapping at offset 0 whose first page
// is a PE32+ header, with the span its SizeOfImage gives.
std::vector<ImageSpan> pe_image_spans(MemoryRead& memory, std::span<const platform::Mapping> mappings);

// The game opened for one scan: its memory and the regions to read.
struct ScanProcess {
  ProcessMemory memory;
  std::vector<ScanRegion> regions;
};

// Opens the game for a scan. Its error texts are the display text of the
// open's ReaderError, or "OpenProcess(query): {}" when the memory map
// cannot be read.
Result<ScanProcess> scan_process_open(std::uint32_t pid);

}  // namespace qm::reader

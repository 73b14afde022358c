/*
 * Reads DRM card entries from sysfs and picks one to render on. gpu_adapters_list keeps the names
 * card_number accepts, sorts them and has describe follow each card's device links;
 * gpu_adapter_pick then scans that list for the largest memory. Unreadable attributes turn into
 * empty text or zero, so one odd card doesn't fail the listing.
 */
#include "platform/gpu_adapter.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "platform/file_io.h"

namespace qm::platform {
namespace fs = std::filesystem;
namespace {

// N of "card<N>", nothing for anything else.
std::optional<std::uint32_t> card_number(const std::string& name) {
  constexpr std::string_view prefix = "card";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  std::uint32_t n = 0;
  const char* first = name.data() + prefix.size();
  const char* last = name.data() + name.size();
  // Parsing stops at the first non-digit, so "card0-HDMI-A-1" gives 0 but leaves end short of last
  // and is rejected.
  auto [end, ec] = std::from_chars(first, last, n);
  if (ec != std::errc{} || end != last) return std::nullopt;
  return n;
}

std::string link_name(const fs::path& link) {
  std::error_code ec;
  fs::path target = fs::read_symlink(link, ec);
  return ec ? std::string() : target.filename().string();
}

// Turns "0x1002\n" into "1002"; an unreadable file gives an empty string.
std::string first_line(const fs::path& path) {
  std::string text = read_text_file(path).value_or("");
  text = text.substr(0, text.find('\n'));
  if (text.starts_with("0x")) text.erase(0, 2);
  return text;
}

std::uint64_t vram_bytes(const fs::path& device) {
  std::string text = first_line(device / "mem_info_vram_total");
  std::uint64_t bytes = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // The whole line must be a decimal number. A missing file arrives as empty text, fails to parse
  // and counts as no dedicated memory.
  return ec == std::errc{} && end == text.data() + text.size() ? bytes : 0;
}

GpuAdapter describe(std::uint32_t index, const fs::path& card, std::uint32_t number) {
  fs::path device = card / "device";
  GpuAdapter adapter;
  adapter.index = index;
  // A subsystem link that cannot be read gives an empty name, so that card counts as software too.
  adapter.software = link_name(device / "subsystem") != "pci";
  std::string driver = link_name(device / "driver");
  adapter.description = driver.empty() ? fmt::format("card{}", number) : driver;
  if (!adapter.software) {
    adapter.description += fmt::format(" [{}:{}]", first_line(device / "vendor"), first_line(device / "device"));
    adapter.vram_bytes = vram_bytes(device);
  }
  return adapter;
}

}  // namespace

Result<std::vector<GpuAdapter>> gpu_adapters_list(const fs::path& drm_root) {
  std::error_code ec;
  fs::directory_iterator it(drm_root, ec);
  if (ec) return Err(ec.message());
  std::vector<std::pair<std::uint32_t, fs::path>> cards;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return Err(ec.message());
    if (auto n = card_number(it->path().filename().string())) cards.emplace_back(*n, it->path());
  }
  // Directory order is unspecified, and sorting by number puts card10 after card2. The index is
  // the place in this order: with only card1 and card2 present, card1 gets index 0.
  std::sort(cards.begin(), cards.end());
  std::vector<GpuAdapter> adapters;
  for (const auto& [number, path] : cards)
    adapters.push_back(describe(static_cast<std::uint32_t>(adapters.size()), path, number));
  return adapters;
}

GpuAdapterPick gpu_adapter_pick(const fs::path& drm_root) {
  GpuAdapterPick pick;
  auto adapters = gpu_adapters_list(drm_root);
  if (!adapters) {
    pick.warning = fmt::format("capture: DRM adapter list unavailable ({}); OBS uses adapter 0", adapters.error());
    return pick;
  }
  std::vector<std::string> lines;
  std::uint64_t best_vram = 0;
  for (const GpuAdapter& adapter : *adapters) {
    if (adapter.software) continue;
    lines.push_back(fmt::format("{}: {} ({} MB)", adapter.index, adapter.description, adapter.vram_bytes / 1'048'576));
    // With 512 MB at index 0 and 16368 MB at index 1, the pick moves from 0 to 1.
    if (adapter.vram_bytes > best_vram) {
      best_vram = adapter.vram_bytes;
      pick.index = adapter.index;
    }
  }
  if (lines.size() > 1)
    pick.info = fmt::format("capture: {} GPUs [{}] — OBS on adapter {} (most dedicated VRAM)", lines.size(),
                            fmt::join(lines, ", "), pick.index);
  return pick;
}

}  // namespace qm::platform

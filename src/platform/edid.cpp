#include "platform/edid.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "util/text.h"

namespace qm::platform {
namespace {

constexpr std::size_t kBlockSize = 128;
constexpr std::array<std::uint8_t, 8> kHeader{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
// The four 18-byte descriptors of the base block.
constexpr std::array<std::size_t, 4> kDescriptorOffsets{54, 72, 90, 108};
constexpr std::uint8_t kMonitorNameTag = 0xFC;
constexpr std::size_t kTextOffset = 5;
constexpr std::size_t kTextLength = 13;

}  // namespace

std::optional<std::string> edid_monitor_name(std::span<const std::uint8_t> edid) {
  if (edid.size() < kBlockSize) return std::nullopt;
  std::span<const std::uint8_t> block = edid.first(kBlockSize);
  if (!std::equal(kHeader.begin(), kHeader.end(), block.begin())) return std::nullopt;
  // All 128 bytes, the checksum byte included, add up to 0 modulo 256.
  if (std::accumulate(block.begin(), block.end(), 0u) % 256 != 0) return std::nullopt;
  for (std::size_t offset : kDescriptorOffsets) {
    std::span<const std::uint8_t> d = block.subspan(offset, 18);
    // A display descriptor, not a timing: pixel clock 0 and a zero byte.
    if (d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != kMonitorNameTag) continue;
    std::string name;
    for (std::uint8_t byte : d.subspan(kTextOffset, kTextLength)) {
      if (byte == 0x0A) break;
      name.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?');
    }
    std::string_view trimmed = trim(name);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return std::nullopt;
}

}  // namespace qm::platform

// The monitor's name out of EDID bytes as monitors send them.
#include "platform/edid.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

namespace qm::platform {
namespace {

// A base block with a detailed timing first, then the descriptors given
// (tag, 13 bytes of text), then the checksum that makes it valid.
std::vector<std::uint8_t> edid_block(const std::vector<std::pair<std::uint8_t, std::string>>& descriptors) {
  // All zeros to start with, which already gives each descriptor slot the zero bytes at its start
  // that set it apart from a timing.
  std::vector<std::uint8_t> block(128, 0);
  const std::array<std::uint8_t, 8> header{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(header.begin(), header.end(), block.begin());
  block[54] = 0x02;  // a pixel clock: a timing, not a descriptor
  block[55] = 0x3A;
  // Slots are 18 bytes long. The timing fills 54 to 71, leaving room for three descriptors at 72,
  // 90 and 108; a fourth would be written past the block's end.
  std::size_t offset = 72;
  for (const auto& [tag, text] : descriptors) {
    block[offset + 3] = tag;
    std::string padded = text.substr(0, 13);
    padded.resize(13, ' ');
    std::copy(padded.begin(), padded.end(), block.begin() + static_cast<long>(offset) + 5);
    offset += 18;
  }
  unsigned sum = std::accumulate(block.begin(), block.end() - 1, 0u);
  // Brings the sum of all 128 bytes to a multiple of 256. A sum of 1000 leaves 232, so the byte is
  // 24; a sum that is already a multiple gives 0 through the outer remainder.
  block[127] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
  return block;
}

TEST(EdidMonitorName, ReadsTheNameDescriptorAndRefusesBlocksThatAreNotEdid) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> name;
  };
  std::vector<std::uint8_t> bad_checksum = edid_block({{0xFC, "DELL U2720Q\n"}});
  // Header and name stay intact, so the checksum alone is the ground for refusal.
  bad_checksum[127] ^= 0x01;
  std::vector<std::uint8_t> with_extension = edid_block({{0xFC, "LG ULTRAGEAR\n"}});
  with_extension.resize(256, 0x5A);
  std::vector<std::uint8_t> bad_header = edid_block({{0xFC, "X\n"}});
  bad_header[0] = 0x01;
  // Takes back the one added to the header, so the checksum still holds and only the header is
  // wrong.
  bad_header[127] = static_cast<std::uint8_t>(bad_header[127] - 1);
  std::vector<std::uint8_t> short_block = edid_block({{0xFC, "DELL\n"}});
  short_block.resize(100);
  // The name ends at its line feed, or at 13 bytes without one. Each byte outside printable ASCII
  // turns into one question mark, and a name of blanks counts as none.
  const Case cases[] = {
      {"a name with its line end and padding", edid_block({{0xFF, "SN123\n"}, {0xFC, "DELL U2720Q\n"}}),
       "DELL U2720Q"},
      {"a name of all 13 bytes", edid_block({{0xFC, "ABCDEFGHIJKLM"}}), "ABCDEFGHIJKLM"},
      {"extension blocks after the base block", with_extension, "LG ULTRAGEAR"},
      {"bytes outside printable ASCII", edid_block({{0xFC, "Caf\xE9\x01\n"}}), "Caf??"},
      {"no name descriptor", edid_block({{0xFF, "SN123\n"}, {0xFE, "PANEL\n"}}), std::nullopt},
      {"a blank name", edid_block({{0xFC, "   \n"}}), std::nullopt},
      {"a bad checksum", bad_checksum, std::nullopt},
      {"no EDID header", bad_header, std::nullopt},
      {"a short block", short_block, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(edid_monitor_name(c.bytes), c.name) << c.what;
}

}  // namespace
}  // namespace qm::platform

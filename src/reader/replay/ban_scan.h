#pragma once
// The walk of a replay's demo stream for the heroes banned in the match
// (replay_bans.h streams it): the demo frames and the network messages in
// their packets, up to the first banned-heroes message that names a hero.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/replay/byte_source.h"
#include "reader/replay/replay_bans.h"

namespace qm::reader {

// Demo data read at most before the scan gives up (frames are read whole,
// so one frame may cross it).
inline constexpr std::uint64_t kBanScanCap = 8u << 20;
// A frame larger than this is damage, not data.
inline constexpr std::uint64_t kDemoFrameMax = 64u << 20;

// The frame walk over a decompressed demo stream.
BanScan scan_demo_for_bans(ByteSource& demo);

// One varint of the demo stream; nothing at a clean end before its first byte.
Result<std::optional<std::uint64_t>> demo_read_varint(BufferedReader& stream);

}  // namespace qm::reader

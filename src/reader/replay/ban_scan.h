#pragma once
// Finds the heroes banned in a match by streaming its replay: download,
// decompress, walk the demo frames and the network messages in their
// packets, stop at the first banned-heroes message that names a hero.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/replay/byte_source.h"

namespace qm::reader {

// The hero ids in message order; nothing when the scanned part of the replay
// holds no ban with a hero; an error when the replay could not be read.
using BanScan = Result<std::optional<std::vector<std::uint32_t>>>;

// Demo data read at most before the scan gives up (frames are read whole,
// so one frame may cross it).
inline constexpr std::uint64_t kBanScanCap = 8u << 20;
// A frame larger than this is damage, not data.
inline constexpr std::uint64_t kDemoFrameMax = 64u << 20;

// "http://" + the host pattern with the cluster id in place of "{}", then
// "/1422450/{match}_{salt}.dem.bz2".
std::string replay_url(std::string_view host_pattern, std::uint32_t cluster_id, std::uint64_t match_id,
                       std::uint32_t replay_salt);

// The replay service's host pattern: QUILLMARSH_REPLAY_HOST when it is set
// and not empty (so a test can serve replays on loopback), else the one this
// build was made with. Every replay and metadata URL is built on it.
inline constexpr const char* kReplayHostVariable = "QUILLMARSH_REPLAY_HOST";
std::string replay_host_pattern();

// Blocks its thread for the download; call it from workers only.
BanScan stream_extract_bans(std::uint32_t cluster_id, std::uint64_t match_id, std::uint32_t replay_salt);
BanScan stream_extract_bans_at(const std::string& url);

// The frame walk over a decompressed demo stream.
BanScan scan_demo_for_bans(ByteSource& demo);

// One varint of the demo stream; nothing at a clean end before its first byte.
Result<std::optional<std::uint64_t>> demo_read_varint(BufferedReader& stream);

}  // namespace qm::reader

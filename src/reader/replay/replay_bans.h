#pragma once
// The heroes banned in a match, found by streaming its replay from the
// replay service: download, decompress, walk the demo frames and stop at
// the first banned-heroes message that names a hero.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace qm::reader {

// The hero ids in message order; nothing when the scanned part of the replay
// holds no ban with a hero; an error when the replay could not be read.
using BanScan = Result<std::optional<std::vector<std::uint32_t>>>;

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

}  // namespace qm::reader

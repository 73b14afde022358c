#pragma once
// Finding the match's metadata message in decompressed bytes that do not
// decode as one: every length-delimited field 1 or 2 of a plausible size is
// tried as the message, and the candidate with the most players, items and
// stats wins.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "reader/protoobj/match_metadata.h"

namespace qm::reader {

inline constexpr std::size_t kCandidateMin = 256;
inline constexpr std::size_t kCandidateMax = 2'000'000;
// Decoding work of the whole salvage, in bytes the decoder passes over, as a
// multiple of the data's size: crafted data full of near-messages ends as no
// message instead of holding a worker for hours.
inline constexpr std::uint64_t kSalvageWorkFactor = 16;

// Where a candidate was found: a field 1 payload, or a whole field 2 (tag,
// length and payload) read as a message holding only its match_info.
enum class CandidateSite : std::uint8_t { Payload, MatchInfoField };

struct MetadataCandidate {
  CMsgMatchMetaDataContents message;
  std::size_t offset = 0;
  std::size_t length = 0;
  CandidateSite site = CandidateSite::Payload;
};

// 10,000 a player plus each player's items and stats.
std::uint64_t metadata_candidate_score(const CMsgMatchMetaDataContents& message);

// Decodes `bytes` and keeps it as `best` when it is a message of `match_id`
// with players that scores strictly higher than the best so far (the first
// of equals stays). Returns how many bytes the decode passed over.
std::size_t metadata_keep_better(std::optional<MetadataCandidate>& best, std::uint64_t match_id,
                                 std::span<const std::uint8_t> bytes, std::size_t offset, CandidateSite site);

// Both passes over `data`; nothing when no candidate of the match was found
// or the work ran out first.
std::optional<CMsgMatchMetaDataContents> metadata_salvage(std::span<const std::uint8_t> data, std::uint64_t match_id);

}  // namespace qm::reader

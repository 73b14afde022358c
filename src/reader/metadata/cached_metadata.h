#pragma once
// The match's cached metadata file opened: decompressed, and rendered as
// JSON for the code that builds match records from it.
#include <cstdint>
#include <optional>
#include <vector>

#include "util/json.h"

namespace qm::reader {

class ReflectionOverlay;
class ScanMemory;

// A decompressed metadata file never comes near this; beyond it the file
// counts as damaged.
inline constexpr std::size_t kCachedMetadataMax = 256u << 20;

// The wire bytes of "match_{id}.pb.gz"; nothing when the file is missing or
// is not one whole gzip stream.
std::optional<std::vector<std::uint8_t>> cached_metadata_bytes(std::uint64_t match_id);

// The cached CMsgMatchMetaDataContents as JSON, decoded with the live
// tables of `live` where it has them; null when there is none.
Json cached_metadata_json(const ReflectionOverlay& live, std::uint64_t match_id);
// The same with the live tables the scans of a game learned.
Json cached_metadata_json(const ScanMemory& scans, std::uint64_t match_id);

}  // namespace qm::reader

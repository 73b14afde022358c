#pragma once
// The operations on serialized match metadata. Every copy the program keeps
// or uploads passes through them; a decode followed by an encode normalises
// the known fields of a copy (number order, declared packing) and writes the
// fields of newer schemas back as they came. All are pure and may run on any
// thread.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "reader/protoobj/match_metadata.h"
#include "util/result.h"

namespace qm::reader {

// Decodes a whole byte string (empty included) as one contents message.
std::expected<CMsgMatchMetaDataContents, ProtoDecodeError> match_metadata_decode(std::span<const std::uint8_t> bytes);

// Decodes and checks that the copy is usable: "no match_info",
// "match_id is 0", "no players", or the decode failure after its prefix.
Result<void> match_metadata_validate(std::span<const std::uint8_t> bytes);

// True when the copy decodes and one of its movement paths has x samples.
bool match_metadata_has_paths(std::span<const std::uint8_t> bytes);

// The exact byte count match_metadata_encode appends (MatchInfo's fields
// only, without the envelope's key and length).
std::size_t match_metadata_encoded_len(const CMsgMatchMetaDataContents::MatchInfo& info);
void match_metadata_encode(const CMsgMatchMetaDataContents::MatchInfo& info, std::vector<std::uint8_t>& buffer);

// The whole envelope: nothing when match_info is absent, else key 0x12, the
// length and MatchInfo's fields.
std::vector<std::uint8_t> match_metadata_encode_contents(const CMsgMatchMetaDataContents& contents);

// The replay service's metadata file, CMsgMatchMetaData: its version, the
// match it names and the contents its match_details hold.
struct MatchMetadataFile {
  std::optional<std::uint32_t> version;
  std::uint64_t match_id = 0;
  CMsgMatchMetaDataContents contents;
};

// The bytes read as such a file: nothing unless they decode as one with a
// match id and with match_details that decode as contents holding a
// match_info. (A contents message itself never passes: its field 2 is the
// match info, which does not decode as contents.)
std::optional<MatchMetadataFile> match_metadata_file_decode(std::span<const std::uint8_t> bytes);

}  // namespace qm::reader

#pragma once
// What the metadata cache holds on disk, as the interface asks for it: the
// index of cached matches, the stored account document, and everything the
// cache keeps of one match. None of them touches the game.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/record_table.h"
#include "util/result.h"

namespace qm::reader {

// The parsed "matches.json" unchanged; [] when it is missing or unparsable.
Json cache_match_list();

// The parsed "account.json" unchanged; null when missing or unparsable.
Json cache_shared_objects();

// Everything the cache keeps of one match: the gzip file as standard padded
// Base64, and the members of the stored records as they stand (null where
// a record or member is missing).
struct MatchBundle {
  std::string match_id;
  std::string metadata_pb_gz;
  Json salts;
  Json bans;
  Json complete;
};
const record::Codec& codec_for(record::Tag<MatchBundle>);

// None when the match has no metadata file. Rejects a `match_id` that is
// not plain unsigned decimal with "invalid match_id: " and the text.
Result<std::optional<MatchBundle>> get_match_bundle(std::string_view match_id);

// Standard Base64 (RFC 4648, "+" and "/", padded).
std::string base64_standard(std::span<const std::uint8_t> bytes);

}  // namespace qm::reader

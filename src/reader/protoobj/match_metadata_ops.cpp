/*
 * Turns match metadata bytes into typed messages and back by handing the work to the generic codec
 * functions. Each call decodes afresh and keeps no state between calls. The validity check, the
 * path test and the metadata file reader share one contents decode, so they agree on which bytes
 * are readable.
 */
#include "reader/protoobj/match_metadata_ops.h"

namespace qm::reader {

std::expected<CMsgMatchMetaDataContents, ProtoDecodeError> match_metadata_decode(std::span<const std::uint8_t> bytes) {
  return decode_message<CMsgMatchMetaDataContents>(bytes);
}

Result<void> match_metadata_validate(std::span<const std::uint8_t> bytes) {
  auto decoded = match_metadata_decode(bytes);
  if (!decoded) return Err("metadata decode failed: " + decoded.error().display());
  if (!decoded->match_info) return Err("no match_info");
  const auto& info = *decoded->match_info;
  // An absent match_id and one sent as 0 fail alike.
  if (info.match_id.value_or(0) == 0) return Err("match_id is 0");
  if (info.players.empty()) return Err("no players");
  return Ok();
}

bool match_metadata_has_paths(std::span<const std::uint8_t> bytes) {
  auto decoded = match_metadata_decode(bytes);
  // Bytes that fail to decode give the same answer as a match without paths;
  // match_metadata_validate tells the decode error.
  if (!decoded || !decoded->match_info || !decoded->match_info->match_paths) return false;
  for (const auto& path : decoded->match_info->match_paths->paths) {
    if (!path.x_pos.empty()) return true;
  }
  return false;
}

std::size_t match_metadata_encoded_len(const CMsgMatchMetaDataContents::MatchInfo& info) {
  return encoded_len(info);
}

void match_metadata_encode(const CMsgMatchMetaDataContents::MatchInfo& info, std::vector<std::uint8_t>& buffer) {
  encode_message(info, buffer);
}

std::vector<std::uint8_t> match_metadata_encode_contents(const CMsgMatchMetaDataContents& contents) {
  std::vector<std::uint8_t> bytes;
  encode_message(contents, bytes);
  return bytes;
}

std::optional<MatchMetadataFile> match_metadata_file_decode(std::span<const std::uint8_t> bytes) {
  auto file = decode_message<CMsgMatchMetaData>(bytes);
  if (!file || !file->match_id || !file->match_details) return std::nullopt;
  // The outer message carries the contents as a byte string, parsed here as a message of its own.
  // An empty string leaves match_info absent and so ends in nullopt.
  auto contents = match_metadata_decode({file->match_details->data, file->match_details->size});
  if (!contents || !contents->match_info) return std::nullopt;
  return MatchMetadataFile{file->version, *file->match_id, std::move(*contents)};
}

}  // namespace qm::reader

/*
 * Answers the interface's questions about the metadata cache from its files alone. The two
 * document readers fall back to an empty value when the file gives nothing, while get_match_bundle
 * gathers one match from its gzip file, its stored record and its bundle state.
 */
#include "reader/metadata/cache_commands.h"

#include <sodium.h>

#include <string>

#include "reader/metadata/cache_files.h"
#include "reader/metadata/enrich_record.h"
#include "util/decimal.h"

namespace qm::reader {
namespace {

constexpr std::string_view kAccountFile = "account.json";

}  // namespace

std::string base64_standard(std::span<const std::uint8_t> bytes) {
  // The length includes the closing NUL: 4 bytes encode to 8 characters, so `size` is 9 and the
  // final resize leaves 8.
  const std::size_t size = sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(size, '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(size - 1);  // the encoder's closing NUL
  return out;
}

Json cache_match_list() {
  auto index = metadata_cache_read(kCacheIndexFile);
  return index ? std::move(*index) : Json::array();
}

Json cache_shared_objects() {
  auto account = metadata_cache_read(kAccountFile);
  return account ? std::move(*account) : Json(nullptr);
}

const record::Codec& codec_for(record::Tag<MatchBundle>) {
  static const record::RecordCodec codec("MatchBundle", {record::required<&MatchBundle::match_id>("match_id"),
                                                         record::required<&MatchBundle::metadata_pb_gz>("metadata_pb_gz"),
                                                         record::required<&MatchBundle::salts>("salts"),
                                                         record::required<&MatchBundle::bans>("bans"),
                                                         record::required<&MatchBundle::complete>("complete")});
  return codec;
}

// There are three outcomes to keep apart: bad text is an error, a missing metadata file is an
// empty optional, and a missing record or state still gives a bundle, with nulls in its place.
// File names and the returned id come from the parsed number, not from the caller's text.
Result<std::optional<MatchBundle>> get_match_bundle(std::string_view match_id_text) {
  const auto match_id = parse_unsigned_decimal(match_id_text);
  if (!match_id) return Err("invalid match_id: " + std::string(match_id_text));
  auto pb = metadata_cache_read_pb(*match_id);
  if (!pb) return std::nullopt;

  // The record as stored: a missing record has no salts or bans (its
  // default form would show a salts object of nulls).
  const Json record = metadata_cache_read(enrich_record_file(*match_id)).value_or(Json(nullptr));
  // "complete" comes from the bundle state, not from the record above, so either can be missing
  // without the other.
  auto state = match_bundle_state(*match_id);
  return MatchBundle{
      .match_id = std::to_string(*match_id),
      .metadata_pb_gz = base64_standard(*pb),
      .salts = json_member_or_null(record, "salts"),
      .bans = json_member_or_null(record, "bans"),
      .complete = state ? json_member_or_null(*state, "complete") : Json(nullptr),
  };
}

}  // namespace qm::reader

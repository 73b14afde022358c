#include "reader/metadata/meta_backfill.h"

#include "reader/core/reader_log.h"
#include "reader/metadata/cache_files.h"
#include "reader/metadata/cache_index.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/metadata/enrich_record.h"
#include "reader/metadata/gzip.h"
#include "reader/metadata/meta_download.h"
#include "reader/metadata/meta_salvage.h"
#include "reader/protoobj/match_metadata_ops.h"

namespace qm::reader {
namespace {

std::optional<std::string> stored_meta_url(std::uint64_t match_id) {
  const Json record = enrich_record_load(match_id);
  const Json* salts = record.is_object() ? json_member(record, "salts") : nullptr;
  if (salts == nullptr || !salts->is_object()) return std::nullopt;
  return json_string(*salts, "meta_url");
}

void log_skip(std::uint64_t match_id, const std::string& reason) {
  log::info(kReaderTarget, "match {}: CDN paths fallback skipped: {}", match_id, reason);
}

// The message itself, else the best one found inside the bytes.
std::optional<CMsgMatchMetaDataContents> metadata_in(std::span<const std::uint8_t> data, std::uint64_t match_id) {
  if (auto direct = match_metadata_decode(data); direct && direct->match_info) return std::move(*direct);
  return metadata_salvage(data, match_id);
}

// Only match_info survives, in the program's own encoding.
std::vector<std::uint8_t> reencode(const CMsgMatchMetaDataContents::MatchInfo& info) {
  std::vector<std::uint8_t> bytes;
  const std::size_t length = match_metadata_encoded_len(info);
  bytes.reserve(length + 11);
  bytes.push_back(0x12);
  std::uint8_t varint[10];
  bytes.insert(bytes.end(), varint, put_varint(varint, length));
  match_metadata_encode(info, bytes);
  return bytes;
}

}  // namespace

bool meta_fetch_backfill(std::uint64_t match_id) {
  if (auto cached = cached_metadata_bytes(match_id); cached && match_metadata_has_paths(*cached)) return false;
  const std::optional<std::string> url = stored_meta_url(match_id);
  if (!url) return false;

  auto body = meta_body_fetch(*url);
  if (!body) {
    log_skip(match_id, body.error());
    return false;
  }
  auto data = meta_decompress(*body);
  if (!data) {
    log_skip(match_id, data.error());
    return false;
  }
  body->clear();
  body->shrink_to_fit();

  const std::optional<CMsgMatchMetaDataContents> found = metadata_in(*data, match_id);
  if (!found || found->match_info->match_id.value_or(0) != match_id) return false;
  const std::vector<std::uint8_t> bytes = reencode(*found->match_info);
  if (!match_metadata_validate(bytes) || !match_metadata_has_paths(bytes)) return false;

  auto compressed = gzip_compress(bytes);
  if (!compressed) {
    log::warn(kReaderTarget, "match {}: compressing the backfilled metadata failed: {}", match_id, compressed.error());
    return false;
  }
  if (!metadata_cache_write(metadata_pb_file(match_id), *compressed)) return false;
  if (!cache_index_update(match_id)) return false;
  log::info(kReaderTarget, "match {}: match_paths backfilled from CDN .meta", match_id);
  return true;
}

}  // namespace qm::reader

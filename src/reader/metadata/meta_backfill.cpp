#include "reader/metadata/meta_backfill.h"

#include <fmt/format.h>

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

// The file as the replay service writes it (the contents inside the
// CMsgMatchMetaData envelope), else the contents message itself, else the
// best copy found inside the bytes. A file of another match holds none.
std::optional<CMsgMatchMetaDataContents> metadata_in(std::span<const std::uint8_t> data, std::uint64_t match_id) {
  if (auto file = match_metadata_file_decode(data)) {
    if (file->match_id == match_id) return std::move(file->contents);
    log_skip(match_id, fmt::format("the .meta file is of match {}", file->match_id));
    return std::nullopt;
  }
  if (auto direct = match_metadata_decode(data); direct && direct->match_info) return std::move(*direct);
  auto salvaged = metadata_salvage(data, match_id);
  // Beside its match info, a copy found inside other bytes holds only what
  // surrounded it there.
  if (salvaged) salvaged->unknown_fields.clear();
  return salvaged;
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
  // In the program's own encoding, with the fields of newer schemas kept.
  const std::vector<std::uint8_t> bytes = match_metadata_encode_contents(*found);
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

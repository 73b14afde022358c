/*
 * Opens a cached metadata file in two steps, gunzip and then a decode to JSON; a missing file and
 * a damaged one look the same to callers.
 */
#include "reader/metadata/cached_metadata.h"

#include "reader/memory_scans/scan_memory.h"
#include "reader/metadata/cache_files.h"
#include "reader/metadata/gzip.h"
#include "reader/reflect/proto_object.h"

namespace qm::reader {

std::optional<std::vector<std::uint8_t>> cached_metadata_bytes(std::uint64_t match_id) {
  auto compressed = metadata_cache_read_pb(match_id);
  if (!compressed) return std::nullopt;
  // The error text of a failed gunzip is dropped here, and the caller gets only the empty result.
  auto contents = gzip_decompress(*compressed, kCachedMetadataMax);
  if (!contents) return std::nullopt;
  return std::move(*contents);
}

Json cached_metadata_json(const ReflectionOverlay& live, std::uint64_t match_id) {
  auto contents = cached_metadata_bytes(match_id);
  if (!contents) return nullptr;
  return proto_bytes_to_json(live, *contents, "CMsgMatchMetaDataContents", kProtoDepth);
}

Json cached_metadata_json(const ScanMemory& scans, std::uint64_t match_id) {
  return cached_metadata_json(scans.overlay, match_id);
}

}  // namespace qm::reader

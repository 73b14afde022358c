#pragma once
// The metadata cache folder and its plain file operations. Every file is
// replaced whole through a temporary name, so a reader sees the old file or
// the new one; a failed write is logged once here and returned.
//
// Updates that read a file, change it and write it back run under
// metadata_cache_lock(), so two threads changing one match's record (or
// the index) keep each other's changes.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/result.h"

namespace qm::reader {

inline constexpr std::string_view kCacheIndexFile = "matches.json";

// The data folder's "metadata_cache", created (with its parents) on every
// call; a failure to create it shows in the read or write that follows.
std::filesystem::path metadata_cache_dir();

// "match_{id}.pb.gz" and "match_{id}.enrich.json".
std::string metadata_pb_file(std::uint64_t match_id);
std::string enrich_record_file(std::uint64_t match_id);

// The gzip bytes of the match's metadata file, or nothing.
std::optional<std::vector<std::uint8_t>> metadata_cache_read_pb(std::uint64_t match_id);

// `name` must be a plain file name: separators and dot names are refused.
// A write that fails leaves the file as it was and is logged here (WARN),
// so the cache's writers that go on without it discard the error.
Result<void> metadata_cache_write(std::string_view name, std::span<const std::uint8_t> bytes);

// Any JSON value the file holds; nothing when it is missing, unreadable,
// not UTF-8 or not JSON.
std::optional<Json> metadata_cache_read(std::string_view name);

// Compact text, keys in their insertion order.
Result<void> metadata_cache_write_json(std::string_view name, const Json& value);

// Held across a load-change-store of a cache file. The operations nest (the
// index refresh takes the bundle state), so one thread may take it again.
using MetadataCacheLock = std::unique_lock<std::recursive_mutex>;
MetadataCacheLock metadata_cache_lock();

}  // namespace qm::reader

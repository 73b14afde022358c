/*
 * Reads and writes the files of the metadata cache directory. Every read goes through
 * read_cache_file and every write through metadata_cache_write, so both apply the same file name
 * check. Writes run under one process-wide lock; reads do not take it.
 */
#include "reader/metadata/cache_files.h"

#include <fmt/format.h>

#include "platform/data_dir.h"
#include "platform/file_io.h"
#include "reader/core/reader_log.h"
#include "util/text.h"
#include "util/utf8.h"

namespace qm::reader {
namespace {

namespace fs = std::filesystem;

// Far above any metadata file or index; a larger file is damage.
constexpr std::size_t kCacheFileMax = 512u << 20;

// Refusing both kinds of separator and the dot names keeps a file directly inside the cache
// directory. The name can arrive with any length and content, so an embedded NUL, which would cut
// the path short in system calls, is refused too.
bool plain_file_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::string> read_cache_file(std::string_view name) {
  if (!plain_file_name(name)) return std::nullopt;
  auto text =
      platform::read_file_bounded(metadata_cache_dir() / name, {.max_bytes = kCacheFileMax, .regular_only = true});
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

// Creates the directory on each call. A failure is not reported here: the path is returned anyway,
// and the read or write that follows fails instead.
fs::path metadata_cache_dir() {
  fs::path dir = platform::app_data_dir() / "metadata_cache";
  std::error_code ec;
  fs::create_directories(dir, ec);
  return dir;
}

std::string metadata_pb_file(std::uint64_t match_id) { return fmt::format("match_{}.pb.gz", match_id); }
std::string enrich_record_file(std::uint64_t match_id) { return fmt::format("match_{}.enrich.json", match_id); }

std::optional<std::vector<std::uint8_t>> metadata_cache_read_pb(std::uint64_t match_id) {
  auto bytes = read_cache_file(metadata_pb_file(match_id));
  if (!bytes) return std::nullopt;
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

Result<void> metadata_cache_write(std::string_view name, std::span<const std::uint8_t> bytes) {
  if (!plain_file_name(name)) {
    log::warn(kReaderTarget, "metadata cache: refusing to write {}: not a plain file name", debug_quoted(name));
    return Errf("not a plain file name: {}", name);
  }
  const fs::path path = metadata_cache_dir() / name;
  // The temporary name is one per process, so writers of this process go one at a time.
  auto lock = metadata_cache_lock();
  auto written = platform::write_file_replacing(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!written) log::warn(kReaderTarget, "metadata cache: writing {} failed: {}", path.string(), written.error());
  return written;
}

std::optional<Json> metadata_cache_read(std::string_view name) {
  auto text = read_cache_file(name);
  // The bytes are checked before parsing, so a file that is not valid UTF-8 counts as missing,
  // just like one that does not parse.
  if (!text || !utf8_valid(*text)) return std::nullopt;
  auto parsed = json_parse(*text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

Result<void> metadata_cache_write_json(std::string_view name, const Json& value) {
  const std::string text = json_dump(value);
  return metadata_cache_write(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Recursive, so a caller can hold the lock over a read, a change and a metadata_cache_write, which
// locks again on the same thread. The mutex is never destroyed, so threads still running at exit
// can use it.
MetadataCacheLock metadata_cache_lock() {
  static std::recursive_mutex* const mutex = new std::recursive_mutex();
  return MetadataCacheLock(*mutex);
}

}  // namespace qm::reader

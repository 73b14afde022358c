/*
 * Turns reflection data in the client image into row tables, one proto file at a time, and
 * publishes them merged. For each file the table is located, the descriptor and its arrays are
 * read and derived, the result is compared with the compiled tables for the log, and row tables
 * are taken from the cache or built. A file that fails is logged and skipped, so the others still
 * count. The overlay is touched once, after the last file.
 */
#include "reader/reflect_live/live_reflection.h"

#include <chrono>
#include <cstring>
#include <expected>
#include <string>
#include <vector>

#include "diag/log.h"
#include "reader/reflect_live/compare.h"
#include "reader/reflect_live/derive_fields.h"
#include "reader/reflect_live/descriptor_table.h"
#include "reader/reflect_live/overlay.h"

namespace qm::reader {
namespace {

// Carries the reason a file was dropped up to log_failure, where the flag picks between the two
// log messages. Either way the file adds nothing to the overlay.
struct FileFailure {
  bool read;  // a read failure, else a rejection
  std::string text;
};

using FileOutcome = std::expected<FileDerivation, FileFailure>;

FileFailure read_failure(std::string text) { return {true, std::move(text)}; }

// Copies rather than casts, so the byte buffer needs no particular alignment; words come out in
// the machine's own byte order. A tail shorter than four bytes is dropped: 10 bytes give 2 words.
std::vector<std::uint32_t> as_words(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

// The reads follow a fixed order, because each needs a value from the one before: the location
// gives the descriptor and the schemas, and the schemas tell how many offsets to fetch. The first
// step that fails ends the file.
FileOutcome file_derive(MemoryRead& memory, std::uint64_t base, std::uint64_t size, std::string_view file) {
  const auto location = descriptor_table_locate(memory, base, size, file);
  if (!location) return std::unexpected(read_failure(fmt::format("{}: DescriptorTable not found", file)));
  // The table itself was found here, but 0 marks a descriptor that did not hold up, and adding it
  // to the base would read the start of the image instead.
  if (location->descriptor_offset == 0)
    return std::unexpected(read_failure(fmt::format("{}: descriptor pointer not sane", file)));

  auto descriptor = memory.read_bytes(base + location->descriptor_offset, location->descriptor_size);
  if (!descriptor)
    return std::unexpected(
        read_failure(fmt::format("{}: read descriptor: {}", file, reader_error_display(descriptor.error()))));
  // Each message takes 16 bytes, four words, in the schemas array. The count is at most 1999, so
  // this read stays below 32 KB.
  auto schema_bytes = memory.read_bytes(base + location->schemas_offset, std::size_t{location->message_count} * 16);
  if (!schema_bytes)
    return std::unexpected(
        read_failure(fmt::format("{}: read arrays: {}", file, reader_error_display(schema_bytes.error()))));
  const std::vector<std::uint32_t> schemas = as_words(*schema_bytes);
  // The location carries no length for the offsets array; it is worked out from the schemas just
  // read, in words, hence the factor of 4.
  auto offset_bytes = memory.read_bytes(base + location->offsets_offset, offsets_read_count(schemas) * 4);
  if (!offset_bytes)
    return std::unexpected(
        read_failure(fmt::format("{}: read arrays: {}", file, reader_error_display(offset_bytes.error()))));
  const std::vector<std::uint32_t> offsets = as_words(*offset_bytes);

  auto derived = file_fields_derive(file, {*descriptor, schemas, offsets});
  // All bytes were read by now, so this failure is logged as a rejection and not as a failed read.
  if (!derived) return std::unexpected(FileFailure{false, std::move(derived).error()});
  return std::move(*derived);
}

// The comparison decides only the level and text of the log line. The derived tables go into the
// overlay whether or not they match the compiled ones.
void log_outcome(std::string_view build, std::string_view file, const FileDerivation& derivation,
                 const TableComparison& comparison) {
  const auto messages = derivation.messages.size();
  if (comparison.matches()) {
    log::emit(log::Level::Info, kReflectTarget, "live reflection: matches compiled tables",
              {log::F("build", build), log::F("file", file), log::F("messages", messages),
               log::F("header", derivation.header)});
    return;
  }
  log::emit(log::Level::Warn, kReflectTarget,
            "live reflection: compiled tables are stale for this build (live overlay active)",
            {log::F("build", build), log::F("file", file), log::F("messages", messages),
             log::F("new_messages", comparison.new_messages), log::F("moved", comparison.moved.size()),
             log::F("added", comparison.added.size()), log::F("removed", comparison.removed.size()),
             // Already a quoted list: written as it is.
             log::Field{"examples", comparison.examples(), false}});
}

void log_failure(std::string_view build, std::string_view file, const FileFailure& failure) {
  log::emit(log::Level::Warn, kReflectTarget,
            failure.read ? "live reflection: read failed, using compiled tables"
                         : "live reflection: derivation rejected, using compiled tables",
            {log::F("build", build), log::F("file", file), log::F("error", failure.text)});
}

// The file's tables: those of an earlier attach to this build, else new ones,
// which the cache then keeps.
RowTableMap file_tables(ReflectionTableCache& cache, std::string_view build, std::string_view file,
                        const FileDerivation& derivation) {
  // The derivation has already run by this point, so a hit saves building the row tables, not
  // reading the game's memory. It also hands out the same table objects as the earlier attach.
  if (auto cached = cache.find(build, file)) return std::move(*cached);
  RowTableMap tables;
  tables.reserve(derivation.messages.size());
  for (const DerivedMessage& message : derivation.messages) tables[message.full_name] = RowTable::build(message);
  // The map is copied into the cache but its values are shared pointers, so the cache and the
  // returned map refer to the same tables.
  cache.store(std::string(build), std::string(file), tables);
  return tables;
}

}  // namespace

void live_reflection_derive(MemoryRead& memory, std::uint64_t client_base, std::uint64_t client_size,
                            std::string_view build_id, ReflectionTableCache& cache, ReflectionOverlay& overlay) {
  const auto started = std::chrono::steady_clock::now();
  RowTableMap derived;
  std::vector<std::string_view> derived_files;

  for (std::string_view file : kReflectedFiles) {
    FileOutcome outcome = file_derive(memory, client_base, client_size, file);
    if (!outcome) {
      log_failure(build_id, file, outcome.error());
      continue;
    }
    log_outcome(build_id, file, *outcome, compiled_tables_compare(outcome->messages));
    // The map being walked is this loop's own copy, so moving its pointers out leaves the cache's
    // entries intact.
    for (auto& [name, table] : file_tables(cache, build_id, file, *outcome))
      derived.insert_or_assign(name, std::move(table));
    derived_files.push_back(file);
  }

  // Published in one step after the loop, so a walker sees either the previous contents or the
  // full new set, never the tables of some files only.
  overlay.publish(std::move(derived));
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  log::emit(log::Level::Info, kReflectTarget, "live reflection derived",
            {log::F("build", build_id), log::F("files", derived_files.size()), log::F("elapsed_ms", elapsed)});
}

}  // namespace qm::reader

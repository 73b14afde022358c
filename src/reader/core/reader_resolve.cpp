/*
 * Turns one module image into the globals, schema index and string-token map of an attached game.
 * The image's bytes go through the pattern scan, the address found for schema_system is
 * dereferenced and walked into class fields, and the token map is built from those. The attachment
 * is written only after all steps have run. A global or schema that fails to resolve is logged and
 * stored as missing instead of ending the run.
 */
#include "reader/core/reader_resolve.h"

#include <fmt/format.h>

#include "reader/core/reader_log.h"
#include "reader/core/signature_scan.h"
#include "reader/schema/schema_dump.h"

namespace qm::reader {
namespace {

void log_globals(const std::vector<ResolvedGlobal>& globals) {
  for (const ResolvedGlobal& global : globals) {
    if (global.address)
      log::info(kReaderTarget, "global {} = {:#x}", global.name, *global.address);
    else
      log::error(kReaderTarget, "global {} unresolved: {}", global.name, global.note.value_or(""));
  }
}

// Gives nullopt both when no entry has the name and when the entry has no address, so callers
// handle one case.
std::optional<std::uint64_t> address_of(const std::vector<ResolvedGlobal>& globals, std::string_view name) {
  for (const ResolvedGlobal& global : globals)
    if (global.name == name) return global.address;
  return std::nullopt;
}

// The global's address is where the pointer is stored, so one read fetches the schema system
// before the walk. Each failure gives an empty index, which makes reader_resolve_image return
// false.
SchemaIndex schema_walk(MemoryRead& memory, std::optional<std::uint64_t> schema_system) {
  if (!schema_system) {
    log::warn(kReaderTarget, "schema system global unresolved — field offsets unavailable");
    return schema_index_empty();
  }
  auto system = memory.read_u64(*schema_system);
  if (!system) {
    log::warn(kReaderTarget, "could not deref schema system global: {}", reader_error_display(system.error()));
    return schema_index_empty();
  }
  auto index = schema_dump(memory, *system);
  if (!index) {
    log::warn(kReaderTarget, "schema walk failed: {}", reader_error_display(index.error()));
    return schema_index_empty();
  }
  log::emit(log::Level::Info, kReaderTarget, "schema resolved", {log::F("classes", index->class_fields.size())});
  return std::move(*index);
}

}  // namespace

bool reader_resolve(ReaderCore& reader) {
  if (!reader.process()) return false;
  const ClientModule module = reader.attachment->client_module;
  const ModuleImage image = ModuleImage::read(*reader.process(), module.base, module.size);
  return reader_resolve_image(*reader.attachment, image);
}

bool reader_resolve_image(Attached& attachment, const ModuleImage& image) {
  if (!attachment.process) return false;
  const ClientModule module = attachment.client_module;
  if (!image.any_read()) {
    log::warn(kReaderTarget, "could not read module image for schema resolution: {}",
              reader_error_display(ReaderError::read_failed(module.base, module.size)));
    return false;
  }

  std::vector<ResolvedGlobal> globals = globals_resolve(image.delivered(), module.base, module.size);
  log_globals(globals);
  const auto schema_system = address_of(globals, "schema_system");
  SchemaIndex schema = schema_walk(*attachment.process, schema_system);

  // Must come before `schema` is moved into the attachment below.
  StringTokenMap token_map = string_token_map_build(schema);
  log::emit(log::Level::Info, kReaderTarget, "string-token map built", {log::F("tokens", token_map.size())});

  // These lookups read `globals`, so they have to precede its move.
  attachment.entity_identity_list = address_of(globals, "entity_identity_list");
  attachment.entity_system = address_of(globals, "entity_system");
  attachment.schema_system = schema_system;
  attachment.globals = std::move(globals);
  attachment.schema = std::move(schema);
  attachment.token_map = std::move(token_map);
  // Tests the stored member because the local was moved from. Missing entity globals do not make
  // the result false.
  return !attachment.schema.class_fields.empty();
}

}  // namespace qm::reader

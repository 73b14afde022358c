/*
 * Answers a text search over the attached game's classes and fields from a cache that holds each
 * name beside its ASCII lower case. A search trims and lowers the query, takes the cache from the
 * attached game or builds it, gathers matches in three groups, sorts each and copies out the hits.
 * Only the build reads the game's memory; a later search of the same attached game works on the
 * kept names alone.
 */
#include "reader/commands/schema_search_command.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "reader/core/reader_log.h"
#include "reader/schema/schema_class_fields.h"
#include "reader/schema/schema_lookups.h"
#include "util/text.h"

namespace qm::reader {
namespace {

// What a search finds without a game.
const SchemaSearchCache kNoGame;

// An empty query matches every string, as `find` then returns 0.
bool contains(const std::string& lowered, std::string_view query) { return lowered.find(query) != std::string::npos; }

// A hit that points into the cache: sorting moves views, not names.
struct HitView {
  // These views hold no text of their own, so the cache must stay unchanged until the hits are
  // copied out.
  std::string_view kind;
  std::string_view class_name;
  std::string_view field;
  std::string_view type_name;
  std::uint32_t offset = 0;
};

HitView field_hit(const SchemaSearchClass& owner, const SchemaSearchField& field) {
  return {"field", owner.name, field.name, field.type_name, field.offset};
}

}  // namespace

SchemaSearchCache schema_search_cache_build(const SchemaIndex& index, MemoryRead& memory) {
  SchemaSearchCache cache;
  cache.reserve(index.class_fields.size());
  // Thousands of fields share a few hundred types: each type's name is read once.
  std::unordered_map<std::uint64_t, std::string> type_names;
  for (const auto& entry : index.class_fields) {
    SchemaSearchClass& cls = cache.emplace_back();
    cls.name = entry.first;
    cls.name_lower = to_lower_ascii(cls.name);
    const std::optional<std::uint64_t> layout = schema_class_layout(index, memory, cls.name);
    // A class without a layout keeps its entry with no fields, so a search can still find its
    // name.
    if (!layout) continue;
    SchemaClassRecord record = schema_class_fields_read(memory, *layout);
    cls.fields.reserve(record.fields.size());
    for (SchemaOwnField& own : record.fields) {
      // `fresh` is true only the first time an address is seen: three fields sharing one type cost
      // one read. Address 0 is never read and keeps the empty name the map gave it.
      auto [type, fresh] = type_names.try_emplace(own.type_address);
      if (fresh && own.type_address != 0) type->second = schema_type_name_read(memory, own.type_address);
      SchemaSearchField& field = cls.fields.emplace_back();
      field.name = std::move(own.name);
      // The type name is copied, not moved, because the map entry serves later fields of the same
      // type.
      field.type_name = type->second;
      field.name_lower = to_lower_ascii(field.name);
      field.type_lower = to_lower_ascii(field.type_name);
      field.offset = static_cast<std::uint32_t>(own.offset);
    }
  }
  return cache;
}

// The reference points into `game` or at the shared empty cache, so it must not be used once the
// game's cache is gone.
const SchemaSearchCache& schema_search_cache_ensure(Attached& game) {
  if (!game.process) return kNoGame;
  std::optional<SchemaSearchCache>& kept = game.schema_search_cache;
  if (kept) return *kept;
  const auto start = std::chrono::steady_clock::now();
  SchemaSearchCache cache = schema_search_cache_build(game.schema, *game.process);
  // Taken before the fields are counted, so the logged time covers the build alone.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::size_t fields = 0;
  for (const SchemaSearchClass& cls : cache) fields += cls.fields.size();
  log::emit(log::Level::Info, kReaderTarget, "schema search index built",
            {log::F("classes", cache.size()), log::F("fields", fields), log::F("ms", ms.count())});
  return kept.emplace(std::move(cache));
}

std::vector<SchemaSearchHit> schema_search_hits(const SchemaSearchCache& cache, std::string_view q) {
  std::vector<HitView> class_hits, name_hits, type_hits;
  for (const SchemaSearchClass& cls : cache) {
    if (contains(cls.name_lower, q)) class_hits.push_back({"class", cls.name, "", "", 0});
    for (const SchemaSearchField& field : cls.fields) {
      // A field is listed once; its name wins over its type.
      if (contains(field.name_lower, q)) name_hits.push_back(field_hit(cls, field));
      else if (contains(field.type_lower, q)) type_hits.push_back(field_hit(cls, field));
    }
  }
  // Each group is sorted whole before the cut, so the limit drops the tail of the order and not
  // whatever the cache listed last.
  schema_search_sort(class_hits);
  schema_search_sort_by_field_length(name_hits);
  schema_search_sort_by_name(type_hits);
  std::vector<SchemaSearchHit> hits;
  hits.reserve(std::min(kSchemaSearchHitsMax, class_hits.size() + name_hits.size() + type_hits.size()));
  for (const auto* group : {&class_hits, &name_hits, &type_hits})
    for (const HitView& hit : *group) {
      // Earlier groups use up the limit first: with 30 class hits, 400 name hits and 200 type
      // hits, only the first 70 type hits are returned.
      if (hits.size() == kSchemaSearchHitsMax) return hits;
      hits.push_back({std::string(hit.kind), std::string(hit.class_name), std::string(hit.field),
                      std::string(hit.type_name), hit.offset});
    }
  return hits;
}

std::vector<SchemaSearchHit> search_schema_rows(Attached& game, std::string_view query) {
  const std::string q = to_lower_ascii(trim_unicode_white_space(query));
  // The size is in bytes, so one ASCII letter is refused while a single two-byte UTF-8 character
  // passes. Testing it before the cache is asked for keeps a short query from starting a build.
  if (q.size() < 2) return {};
  return schema_search_hits(schema_search_cache_ensure(game), q);
}

}  // namespace qm::reader

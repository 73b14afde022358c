/*
 * Dumps the fields a modifier's class adds to its base: the class's field list comes from the
 * cache or is built from the schema, then each field is decoded at its offset in the object. The
 * base list is fetched first, because its names are what gets subtracted. Lists are shared and
 * constant, so a dump can finish with its own list even if the cache is cleared meanwhile.
 */
#include "reader/modifiers/modifier_fields_dump.h"

#include <string>
#include <unordered_set>

#include "reader/modifiers/modifier_field_decode.h"
#include "reader/schema/schema_class_fields.h"
#include "reader/schema/schema_lookups.h"

namespace qm::reader {
namespace {

ModifierFieldList cache_find(ModifierFieldCache& cache, std::string_view class_name) {
  return cache.with([&](const auto& classes) -> ModifierFieldList {
    auto it = classes.find(class_name);
    // Null means not cached. An empty list is still a hit, so a class without fields of its own is
    // not collected again.
    return it == classes.end() ? nullptr : it->second;
  });
}

ModifierFieldList cache_store(ModifierFieldCache& cache, std::string_view class_name, std::vector<SchemaField> fields) {
  auto list = std::make_shared<const std::vector<SchemaField>>(std::move(fields));
  // Two callers that miss together both build the list; the later store replaces the earlier, and
  // each keeps the one it built.
  cache.with([&](auto& classes) { classes.insert_or_assign(std::string(class_name), list); });
  return list;
}

// Every field of the class with its bases; none for a class the schema
// does not hold.
std::vector<SchemaField> all_fields(MemoryRead& memory, const SchemaIndex& schema, std::string_view class_name) {
  auto layout = schema_class_layout(schema, memory, class_name);
  if (!layout) return {};
  return schema_class_fields_collect(memory, *layout);
}

ModifierFieldList base_fields(MemoryRead& memory, const SchemaIndex& schema, ModifierFieldCache& cache) {
  if (auto hit = cache_find(cache, kBaseModifierClass)) return hit;
  return cache_store(cache, kBaseModifierClass, all_fields(memory, schema, kBaseModifierClass));
}

ModifierFieldList own_fields(MemoryRead& memory, const SchemaIndex& schema, ModifierFieldCache& cache,
                             std::string_view class_name) {
  // This must precede the look-up below: when `class_name` is CBaseModifier itself, the look-up
  // then finds the full list instead of subtracting the class from itself.
  const ModifierFieldList base = base_fields(memory, schema, cache);
  if (auto hit = cache_find(cache, class_name)) return hit;
  // Holds views of the names in the base list, which `base` keeps alive throughout.
  std::unordered_set<std::string_view> inherited;
  for (const SchemaField& field : *base) inherited.insert(field.name);
  std::vector<SchemaField> added;
  for (SchemaField& field : all_fields(memory, schema, class_name))
    if (!inherited.contains(field.name)) added.push_back(std::move(field));
  return cache_store(cache, class_name, std::move(added));
}

}  // namespace

std::vector<ModifierField> modifier_fields_dump(MemoryRead& memory, const SchemaIndex& schema,
                                                const EntityList& entities, const SlotByPawn& slot_by_pawn,
                                                std::string_view class_name, std::uint64_t modifier,
                                                ModifierFieldCache& cache) {
  const ModifierFieldList fields = own_fields(memory, schema, cache, class_name);
  const FieldDecodeContext context{memory, schema, entities, slot_by_pawn};
  std::vector<ModifierField> dumped;
  for (const SchemaField& field : *fields) {
    auto value = modifier_field_decode(context, field, modifier + static_cast<std::uint32_t>(field.offset));
    if (value) dumped.push_back({field.name, field.type_name, std::move(*value)});
  }
  return dumped;
}

}  // namespace qm::reader

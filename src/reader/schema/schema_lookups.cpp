/*
 * Answers questions about classes, fields and enums that need further game reads, and keeps the
 * answers in the index's caches. Each lookup gives one shared helper three steps: find the key,
 * give its place in a map, and compute the answer on a miss. The size and field lookups compute
 * through the layout lookup and so share its cached address. The index is const throughout; only
 * the maps behind its cache pointer change.
 */
#include "reader/schema/schema_lookups.h"

#include <algorithm>

#include "reader/schema/schema_class_fields.h"
#include "reader/schema/schema_enum.h"
#include "reader/schema/schema_records.h"

namespace qm::reader {
namespace {

namespace sr = schema_records;

// The one pattern of every cached lookup: look up under the lock, compute
// with it released, store under it again. `find` and `slot` (which finds or
// makes the key's place in a map) run only while the lock is held.
template <typename Value, typename Find, typename Slot, typename Compute>
Value cached(Locked<SchemaLookupMaps>& caches, Find find, Slot slot, Compute compute) {
  // Value is itself an optional, so there are two layers here: an empty outer one means the key is
  // not cached, an empty inner one is a cached "none". The value is copied out because the found
  // pointer is good only under the lock.
  std::optional<Value> hit = caches.with([&](SchemaLookupMaps& maps) -> std::optional<Value> {
    if (const Value* found = find(maps)) return *found;
    return std::nullopt;
  });
  if (hit) return *std::move(hit);
  // The lock must be free here for more than speed: computing a size or a field calls
  // schema_class_layout, which takes the same lock.
  Value value = compute();
  caches.with([&](SchemaLookupMaps& maps) { slot(maps) = value; });
  return value;
}

// Gives null for an absent key instead of inserting one, as operator[] would; a mere look-up must
// not leave an entry that later reads as a cached "none".
template <typename Map, typename Key>
auto* find_in(Map& map, const Key& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

std::optional<std::uint64_t> schema_class_layout(const SchemaIndex& index, MemoryRead& memory,
                                                 std::string_view class_name) {
  return cached<std::optional<std::uint64_t>>(
      *index.caches, [&](SchemaLookupMaps& maps) { return find_in(maps.class_layouts, class_name); },
      [&](SchemaLookupMaps& maps) -> auto& { return maps.class_layouts[std::string(class_name)]; },
      [&]() -> std::optional<std::uint64_t> {
        // The walk stored the binding's address, not its class info, so the pointer is read from
        // the game here. A class unknown to the index costs no read.
        auto binding = index.class_bindings.find(class_name);
        if (binding == index.class_bindings.end()) return std::nullopt;
        auto info = memory.read_u64(binding->second + sr::kBindingClassInfo);
        // A null pointer marks a class without a layout and ends as the same cached "none" as a
        // failed read.
        if (!info || *info == 0) return std::nullopt;
        return *info;
      });
}

std::optional<std::uint32_t> schema_class_size(const SchemaIndex& index, MemoryRead& memory,
                                               std::string_view class_name) {
  return cached<std::optional<std::uint32_t>>(
      *index.caches, [&](SchemaLookupMaps& maps) { return find_in(maps.class_sizes, class_name); },
      [&](SchemaLookupMaps& maps) -> auto& { return maps.class_sizes[std::string(class_name)]; },
      [&]() -> std::optional<std::uint32_t> {
        // This nested call caches its own result, so one miss on a size can fill two maps, and a
        // later field lookup of the class finds the layout ready.
        auto layout = schema_class_layout(index, memory, class_name);
        if (!layout) return std::nullopt;
        auto size = memory.read_u32(*layout + sr::kClassSize);
        // A size outside the bounds counts as garbage: 0xFFFFF is accepted, 0 and 0x100000 give
        // none.
        if (!size || *size < 1 || *size > sr::kClassSizeMax) return std::nullopt;
        return *size;
      });
}

std::optional<SchemaFieldInfo> schema_field_resolve_cached(const SchemaIndex& index, MemoryRead& memory,
                                                           std::string_view class_name, std::string_view field_name) {
  return cached<std::optional<SchemaFieldInfo>>(
      *index.caches,
      [&](SchemaLookupMaps& maps) -> const std::optional<SchemaFieldInfo>* {
        // Looks through both levels without creating either; the inner map of a class first
        // appears when a result is stored.
        auto fields = find_in(maps.field_infos, class_name);
        return fields ? find_in(*fields, field_name) : nullptr;
      },
      [&](SchemaLookupMaps& maps) -> auto& {
        return maps.field_infos[std::string(class_name)][std::string(field_name)];
      },
      [&]() -> std::optional<SchemaFieldInfo> {
        auto layout = schema_class_layout(index, memory, class_name);
        if (!layout) return std::nullopt;
        // Collects the fields of the class and its bases to answer for one name. Only that name is
        // cached, so asking for another field of the same class collects them again.
        const auto fields = schema_class_fields_collect(memory, *layout);
        // The list is sorted by offset, not by name, hence the linear search. A name occurs once
        // in it, so the first match is the only one.
        auto field = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.name == field_name; });
        if (field == fields.end()) return std::nullopt;
        return SchemaFieldInfo{field->offset, field->type_address};
      });
}

std::optional<SchemaEnumInfo> schema_enum_info(const SchemaIndex& index, MemoryRead& memory,
                                               std::uint64_t type_record) {
  // The key is the type record's address, so a type that is not an enum is remembered as "none"
  // under it.
  return cached<std::optional<SchemaEnumInfo>>(
      *index.caches, [&](SchemaLookupMaps& maps) { return find_in(maps.enum_infos, type_record); },
      [&](SchemaLookupMaps& maps) -> auto& { return maps.enum_infos[type_record]; },
      [&] { return schema_enum_info_read(memory, type_record); });
}

std::optional<std::string> schema_enum_value_name(const SchemaIndex& index, MemoryRead& memory, std::uint64_t enum_info,
                                                  std::uint64_t value) {
  // The value alone would not do as a key, since different enums share values such as 0 and 1.
  const std::pair key{enum_info, value};
  return cached<std::optional<std::string>>(
      *index.caches, [&](SchemaLookupMaps& maps) { return find_in(maps.enum_names, key); },
      [&](SchemaLookupMaps& maps) -> auto& { return maps.enum_names[key]; },
      [&]() -> std::optional<std::string> {
        auto name = schema_enumerator_find(memory, enum_info, value);
        if (!name) return std::nullopt;
        // The cache holds the shortened name, so a hit needs neither a read nor another
        // shortening.
        return enum_name_shorten(*name);
      });
}

}  // namespace qm::reader

#pragma once
// The engine's schema as resolved at one attach: for every class the byte
// offset of each of its fields (its bases' included) and the address of its
// binding record. Readers never hard-code where a game field lies; they ask
// the index by class and field name.
//
// Beside the two maps the walk fills, the index keeps caches of what the
// lookups read later on demand (layouts, sizes, field types, enums). They
// remember failures too, and die with the index: a new attach builds a new
// index, which is the only way a cached "none" is forgotten.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "util/locked.h"
#include "util/text_map.h"

namespace qm::reader {

// Field name → byte offset (never negative) of one class's layout.
using SchemaFieldOffsets = TextMap<std::int32_t>;

// One field of a class as collected with its bases.
struct SchemaField {
  std::string name;
  std::string type_name;    // empty when it cannot be read
  std::string declared_in;  // the declaring class (a base for inherited fields); empty when unreadable
  std::uint64_t type_address = 0;  // the field's type record; 0 when unreadable
  std::int32_t offset = 0;

  bool operator==(const SchemaField&) const = default;
};

struct SchemaFieldInfo {
  std::int32_t offset = 0;
  std::uint64_t type_address = 0;
  bool operator==(const SchemaFieldInfo&) const = default;
};

// An enum type's description and the width of its values in bytes.
struct SchemaEnumInfo {
  std::uint64_t address = 0;
  std::uint8_t width = 4;
  bool operator==(const SchemaEnumInfo&) const = default;
};

// The lazily filled lookups. One lock guards all five maps; it is held for
// a look-up or a store only, never while the game is read.
struct SchemaLookupMaps {
  TextMap<std::optional<std::uint64_t>> class_layouts;
  TextMap<std::optional<std::uint32_t>> class_sizes;
  TextMap<TextMap<std::optional<SchemaFieldInfo>>> field_infos;  // class → field → info
  std::unordered_map<std::uint64_t, std::optional<SchemaEnumInfo>> enum_infos;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::optional<std::string>> enum_names;  // (enum, value)
};

struct SchemaIndex {
  // Every class the walk found; its number of entries is the schema's
  // class count.
  TextMap<SchemaFieldOffsets> class_fields;
  // Address of each class's binding record; the same keys as class_fields.
  TextMap<std::uint64_t> class_bindings;
  // Behind a pointer so that an index can be moved into the reader; the
  // caches of an index are never shared with another.
  std::unique_ptr<Locked<SchemaLookupMaps>> caches = std::make_unique<Locked<SchemaLookupMaps>>();
};

SchemaIndex schema_index_empty();

// The field's byte offset from the walk. A pure look-up: no game read and
// no lock.
std::optional<std::uint32_t> schema_field_offset(const SchemaIndex& index, std::string_view class_name,
                                                 std::string_view field_name);

}  // namespace qm::reader

#pragma once
// The schema index as the developer console looks at it: one class's fields
// by offset, and class names found by a part of their name. Only the index
// resolved at attach is read, never the game.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reader/schema/schema_index.h"
#include "util/record_table.h"

namespace qm::reader {

inline constexpr std::size_t kClassSearchLimit = 60;

// One field of a class; written as the pair [name, offset].
struct SchemaFieldPair {
  std::string name;
  std::uint32_t offset = 0;
};
const record::Codec& codec_for(record::Tag<SchemaFieldPair>);

// The fields of `class_name` (exact, case-sensitive) by offset ascending;
// empty for a class the index lacks.
std::vector<SchemaFieldPair> schema_dump_command(const SchemaIndex& index, std::string_view class_name);

// One step of the search: keeps `class_name` when its ASCII lower case
// contains `lowered_query` (every name for an empty query).
void schema_class_search_next(std::string_view class_name, std::string_view lowered_query,
                              std::vector<std::string>& kept);

// Class names containing `substr` in any ASCII letter case, in byte order,
// the first 60.
std::vector<std::string> schema_find_classes(const SchemaIndex& index, std::string_view substr);

}  // namespace qm::reader

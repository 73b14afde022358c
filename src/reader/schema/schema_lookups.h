#pragma once
// Lookups that read more of the schema on demand, each cached in the index
// the first time a key is asked for, a "none" as much as a value. The cache
// lock is held only to look up or to store; the game is read in between,
// with the lock released. Two threads that miss the same key both read, and
// the later store wins.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reader/memory/memory_read.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {

// The address of the class's class-info record; none for a class the walk
// did not find or one without a layout.
std::optional<std::uint64_t> schema_class_layout(const SchemaIndex& index, MemoryRead& memory,
                                                 std::string_view class_name);

// The class size in bytes, when it lies between 1 and 0xFFFFF.
std::optional<std::uint32_t> schema_class_size(const SchemaIndex& index, MemoryRead& memory,
                                               std::string_view class_name);

// The field's offset and the address of its type record, bases included.
std::optional<SchemaFieldInfo> schema_field_resolve_cached(const SchemaIndex& index, MemoryRead& memory,
                                                           std::string_view class_name, std::string_view field_name);

// For an enum type: its enum-info address and the width of its values.
std::optional<SchemaEnumInfo> schema_enum_info(const SchemaIndex& index, MemoryRead& memory,
                                               std::uint64_t type_record);

// The shortened name of the enumerator with `value` (see enum_name_shorten).
std::optional<std::string> schema_enum_value_name(const SchemaIndex& index, MemoryRead& memory,
                                                  std::uint64_t enum_info, std::uint64_t value);

}  // namespace qm::reader

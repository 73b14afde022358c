#pragma once
// The engine's enum descriptions: the width of an enum's values and the
// names of its enumerators.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reader/memory/memory_read.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {

// The enum-info record behind a type record, with its value width (1 to 8;
// any other width, or one that cannot be read, counts as 4). None when the
// type is not an enum or cannot be read.
std::optional<SchemaEnumInfo> schema_enum_info_read(MemoryRead& memory, std::uint64_t type_record);

// The name of the first enumerator whose value is `value`, as the game has
// it; none when there is none or its name cannot be read.
std::optional<std::string> schema_enumerator_find(MemoryRead& memory, std::uint64_t enum_info, std::uint64_t value);

// An enumerator name without its enum's prefix: k_EFoo_Bar_Baz → Bar_Baz,
// k_EFoo → Foo, EFoo_Bar → Bar; E_Bar, EFoo_, Foo_Bar and _Bar stay.
std::string enum_name_shorten(std::string_view name);

}  // namespace qm::reader

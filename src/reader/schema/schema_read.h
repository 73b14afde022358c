#pragma once
// Reads shared by the schema walk and its lookups.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reader/memory/memory_read.h"

namespace qm::reader {

// A name counts only when it is non-empty and pure ASCII.
bool schema_name_valid(std::string_view name);

// The C string at `address` (at most `max_len` bytes) when it is a valid
// name; none when the read fails or the name is not valid.
std::optional<std::string> schema_name_read(MemoryRead& memory, std::uint64_t address, std::size_t max_len);

// The name behind the pointer at `pointer`: none when either read fails or
// the name is not valid.
std::optional<std::string> schema_name_at(MemoryRead& memory, std::uint64_t pointer, std::size_t max_len);

// The u64 at `offset` of each of `count` entries `stride` bytes apart from
// `base`, read as one block. When the block cannot be read, each value is
// read alone, so one bad page costs only the entries on it.
std::vector<std::optional<std::uint64_t>> schema_u64_column_read(MemoryRead& memory, std::uint64_t base,
                                                                 std::size_t count, std::size_t stride,
                                                                 std::size_t offset);

}  // namespace qm::reader

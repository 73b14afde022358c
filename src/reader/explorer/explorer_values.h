#pragma once
// The explorer's value texts that need no more than the field's own bytes
// and a few float reads: the scalar and composite tables, element sizes by
// name, and the number and text forms every rule shares.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reader/memory/memory_read.h"

namespace qm::reader {

// An address the explorer follows: 0x10000 up to, not including, 0x7FFFFFFFFFFF.
bool explorer_address_in_range(std::uint64_t value);

// "0x" and lower-case hex without leading zeros.
std::string explorer_hex(std::uint64_t value);
// `text` between double quotes, quote, backslash and control characters
// escaped as JSON escapes them.
std::string explorer_quoted(std::string_view text);

// A scalar type rendered from the 8 raw bytes alone; none for another type.
std::optional<std::string> explorer_scalar_text(std::string_view type_name, std::uint64_t raw);

// A vector, angle, quaternion, transform or colour, floats read at `address`;
// none for another type.
std::optional<std::string> explorer_composite_text(MemoryRead& memory, std::string_view type_name,
                                                   std::uint64_t address, std::uint64_t raw);
// Whether the type is an entity handle.
bool explorer_handle_type(std::string_view type_name);

// The size of a vector element by its type name; none when the name does
// not tell it.
std::optional<std::uint32_t> explorer_element_size(std::string_view element_name);

}  // namespace qm::reader

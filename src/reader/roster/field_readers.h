#pragma once
// Small reads of single game fields that the roster and the player reads
// share: an enum of the game rules by its enumerator's name, a text field
// of any object, and a controller's lobby slot. None of them fails: a
// missing schema entry, a failed read or an implausible value is nothing,
// and the caller takes its default.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "reader/memory/memory_read.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {

// The enumerator name of a C_CitadelGameRules field, read at its declared
// width (bytes after a narrow enum never change the answer).
std::optional<std::string> schema_enum_field_read(const SchemaIndex& schema, MemoryRead& memory,
                                                  std::string_view field, std::uint64_t game_rules);

// A text held inline in the object, of at most `limit` bytes, trimmed of
// white space; nothing when it is empty or holds a control character
// (below U+0020 or U+007F to U+009F) anywhere.
std::optional<std::string> schema_string_field_read(const SchemaIndex& schema, MemoryRead& memory,
                                                    std::string_view class_name, std::uint64_t object,
                                                    std::string_view field, std::size_t limit);

// The same text at an address the caller resolved.
std::optional<std::string> inline_text_read(MemoryRead& memory, std::uint64_t address, std::size_t limit);

// The controller's lobby slot, 0 to 63.
std::optional<std::int32_t> controller_lobby_slot(const SchemaIndex& schema, MemoryRead& memory,
                                                  std::uint64_t controller);
// The same at the field's offset resolved by the caller (none: not in the
// schema).
std::optional<std::int32_t> controller_lobby_slot_at(MemoryRead& memory, std::uint64_t controller,
                                                     std::optional<std::uint32_t> offset);

}  // namespace qm::reader

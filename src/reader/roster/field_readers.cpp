/*
 * Reads single values of game objects: an enum field as the name of its value, an inline string as
 * trimmed text, and a controller's lobby slot as a number. The readers that take a schema look up
 * the field's offset there, read at object plus offset and check what came back. A failure at any
 * step yields nothing, so a caller cannot tell a missing field from a failed read or a refused
 * value.
 */
#include "reader/roster/field_readers.h"

#include "reader/symbols/string_token.h"
#include "reader/schema/schema_lookups.h"
#include "util/text.h"

namespace qm::reader {
namespace {

constexpr std::uint32_t kLobbySlots = 64;

// C0 controls, DEL and the C1 controls (U+0080 to U+009F, C2 80 to C2 9F
// in UTF-8, where C2 is always a lead byte of valid text).
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0085, the bytes C2 85, is refused here, while a no-break space, C2 A0, passes. The length
    // check keeps a C2 at the very end from reading past the text.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> schema_enum_field_read(const SchemaIndex& schema, MemoryRead& memory,
                                                  std::string_view field, std::uint64_t game_rules) {
  auto info = schema_field_resolve_cached(schema, memory, "C_CitadelGameRules", field);
  if (!info) return std::nullopt;
  auto enum_info = schema_enum_info(schema, memory, info->type_address);
  if (!enum_info) return std::nullopt;
  auto raw = memory.read_u64(game_rules + static_cast<std::uint32_t>(info->offset));
  if (!raw) return std::nullopt;
  std::uint64_t value = *raw;
  // Eight bytes were read whatever the enum's size, so the bytes beyond a narrow field are cut
  // off: at width 1, 0x0503 becomes 0x03. Width 8 must not reach the shift, since shifting a
  // 64-bit value by 64 is undefined.
  if (enum_info->width == 1 || enum_info->width == 2 || enum_info->width == 4)
    value &= (std::uint64_t{1} << (8 * enum_info->width)) - 1;
  return schema_enum_value_name(schema, memory, enum_info->address, value);
}

std::optional<std::string> schema_string_field_read(const SchemaIndex& schema, MemoryRead& memory,
                                                    std::string_view class_name, std::uint64_t object,
                                                    std::string_view field, std::size_t limit) {
  auto offset = schema_field_offset(schema, class_name, field);
  if (!offset) return std::nullopt;
  return inline_text_read(memory, object + *offset, limit);
}

std::optional<std::string> inline_text_read(MemoryRead& memory, std::uint64_t address, std::size_t limit) {
  auto text = memory.read_cstr(address, limit);
  if (!text) return std::nullopt;
  // Controls are refused before the trim, so that one at either end does
  // not pass as white space: such a text is garbage, not a padded name.
  if (has_control_character(*text)) return std::nullopt;
  // This view points into the text read above, so the result is copied out before that goes.
  const std::string_view trimmed = trim_unicode_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::int32_t> controller_lobby_slot(const SchemaIndex& schema, MemoryRead& memory,
                                                  std::uint64_t controller) {
  return controller_lobby_slot_at(memory, controller,
                                  schema_field_offset(schema, "CCitadelPlayerController", "m_unLobbyPlayerSlot"));
}

std::optional<std::int32_t> controller_lobby_slot_at(MemoryRead& memory, std::uint64_t controller,
                                                     std::optional<std::uint32_t> offset) {
  if (!offset) return std::nullopt;
  auto word = memory.read_u32(controller + *offset);
  if (!word) return std::nullopt;
  // Of the four bytes read only the lowest counts: 0x0000010B gives slot 11. Slots run from 0 to
  // 63, so 0x40 is refused.
  const std::uint32_t slot = *word & 0xFF;
  if (slot >= kLobbySlots) return std::nullopt;
  return static_cast<std::int32_t>(slot);
}

}  // namespace qm::reader

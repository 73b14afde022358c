/*
 * Builds and queries a table from 32-bit string tokens back to names. The build feeds a fixed list
 * of ability names, then the schema's class names with variants that lack their prefix, through
 * one insert that trims, lower-cases and hashes. Hashing happens after that clean-up, so a token
 * is found only if it was made from the same lower-case form. The white-space helpers work on
 * whole UTF-8 characters, so trimming never cuts one apart.
 */
#include "reader/scanner/string_token.h"

#include <cstring>

#include "reader/scanner/ability_name_list.h"
#include "reader/schema/schema_index.h"
#include "util/text.h"
#include "util/utf8.h"

namespace qm::reader {
namespace {

constexpr std::uint32_t kSeed = 0x31415926;
constexpr std::uint32_t kMix = 0x5BD1E995;
// In bytes, measured after trimming; shorter names get no entry.
constexpr std::size_t kNameMin = 3;

// The code point of the UTF-8 sequence that starts at `at` (of `length`
// bytes), or none when it is not a well-formed sequence.
std::optional<char32_t> decode_at(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    length = 1;
    return lead;
  }
  length = utf8_sequence_length(reinterpret_cast<const std::uint8_t*>(text.data()) + at, text.size() - at);
  if (length == 0) return std::nullopt;
  // The mask strips the length marker from the lead byte: for C2 A0 the length is 2, 0x7F >> 2 is
  // 0x1F, C2 leaves 2, and 2 << 6 with 0x20 gives 0xA0, the no-break space.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  return code;
}

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The length of the white-space sequence at `at`, 0 when there is none.
std::size_t white_space_at(std::string_view text, std::size_t at) {
  std::size_t length = 0;
  auto code = decode_at(text, at, length);
  return code && is_white_space(*code) ? length : 0;
}

// The start of the character that ends just before `end`.
std::size_t last_character_start(std::string_view text, std::size_t end) {
  // `end` must be above 0. The search steps back over continuation bytes but takes in four bytes
  // at most, the longest UTF-8 sequence.
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    std::size_t length = white_space_at(text, 0);
    if (length == 0) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    std::size_t start = last_character_start(text, text.size());
    std::size_t length = white_space_at(text, start);
    // The character must reach exactly to the end; otherwise stray continuation bytes follow it
    // and trimming stops.
    if (length == 0 || start + length != text.size()) break;
    text.remove_suffix(length);
  }
  return text;
}

}  // namespace

// Follows the 32-bit MurmurHash2 steps with a seed of its own. Any change to a constant, a shift
// or the order gives other tokens, and lookups of the game's tokens would miss.
std::uint32_t string_token_hash(std::span<const std::uint8_t> bytes) {
  const std::size_t length = bytes.size();
  std::uint32_t h = kSeed ^ static_cast<std::uint32_t>(length);
  std::size_t at = 0;
  for (; at + 4 <= length; at += 4) {
    std::uint32_t k;
    std::memcpy(&k, bytes.data() + at, 4);  // little-endian, as the game hashes
    k *= kMix;
    k ^= k >> 24;
    k *= kMix;
    h = (h * kMix) ^ k;
  }
  // One to three bytes can remain: a 7-byte name takes one round above and enters at case 3. With
  // none left the switch does nothing.
  switch (length - at) {
    case 3: h ^= std::uint32_t{bytes[at + 2]} << 16; [[fallthrough]];
    case 2: h ^= std::uint32_t{bytes[at + 1]} << 8; [[fallthrough]];
    case 1:
      h ^= bytes[at];
      h *= kMix;
  }
  h ^= h >> 13;
  h *= kMix;
  h ^= h >> 15;
  return h;
}

std::uint32_t string_token_hash(std::string_view bytes) {
  return string_token_hash({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

void string_token_map_insert(StringTokenMap& map, std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
  if (trimmed.empty()) return;
  std::string lower = to_lower_ascii(trimmed);
  if (lower.size() < kNameMin) return;
  const std::uint32_t token = string_token_hash(lower);
  // The first name of a token stays, so on a collision the ability list, inserted before the
  // classes, wins.
  map.try_emplace(token, std::move(lower));
}

StringTokenMap string_token_map_build(const SchemaIndex& index) {
  StringTokenMap map;
  std::string_view list = ABILITY_NAME_LIST;
  while (!list.empty()) {
    const std::size_t end = list.find('\n');
    // On a last line without a newline `end` is npos, which makes substr take the whole rest.
    std::string_view line = list.substr(0, end);
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    string_token_map_insert(map, line);
  }
  for (const auto& [name, binding] : index.class_bindings) {
    string_token_map_insert(map, name);
    const std::string lower = to_lower_ascii(name);
    const std::string_view view = lower;
    if (view.starts_with("ccitadel_")) string_token_map_insert(map, "citadel_" + std::string(view.substr(9)));
    // "C_Foo" is entered as "c_foo" and "foo", "CFoo" as "cfoo" and "foo". The longer prefix is
    // tested first, or "C_Foo" would yield "_foo".
    if (view.starts_with("c_")) string_token_map_insert(map, view.substr(2));
    else if (view.starts_with('c')) string_token_map_insert(map, view.substr(1));
  }
  return map;
}

std::optional<std::string_view> string_token_lookup(const StringTokenMap& map, std::uint32_t token) {
  auto it = map.find(token);
  if (it == map.end()) return std::nullopt;
  // The view points into the map's own string, so it is valid only while that entry exists.
  return it->second;
}

}  // namespace qm::reader

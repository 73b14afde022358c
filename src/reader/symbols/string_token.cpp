/*
 * Hashes names into 32-bit tokens and builds the map that leads back from token to name. Names are
 * lower-cased before they are hashed on insertion, and the hash itself does not fold case, so a
 * mixed-case name hashed directly misses its entry. The map is filled once from the built-in list
 * and the schema index, then passed to the lookups as const.
 */
#include "reader/symbols/string_token.h"

#include <cstring>

#include <fmt/format.h>

#include "reader/symbols/ability_name_list.h"
#include "reader/schema/schema_index.h"
#include "util/text.h"

namespace qm::reader {
namespace {

constexpr std::uint32_t kSeed = 0x31415926;
constexpr std::uint32_t kMix = 0x5BD1E995;
constexpr std::size_t kNameMin = 3;

}  // namespace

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
  // The 0 to 3 bytes left over. Seven bytes make one block and enter at case 3, falling through to
  // the multiply; with none left, no case runs.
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
  const std::string_view trimmed = trim_unicode_white_space(name);
  if (trimmed.empty()) return;
  std::string lower = to_lower_ascii(trimmed);
  if (lower.size() < kNameMin) return;
  const std::uint32_t token = string_token_hash(lower);
  // The token is computed before the string is moved. On a collision the earlier name stays, so
  // insertion order decides.
  map.try_emplace(token, std::move(lower));
}

StringTokenMap string_token_map_build(const SchemaIndex& index) {
  StringTokenMap map;
  std::string_view list = ABILITY_NAME_LIST;
  while (!list.empty()) {
    const std::size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    // A last line without a line feed empties the list; npos + 1 would wrap to 0 and the loop
    // would never end.
    list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    string_token_map_insert(map, line);
  }
  for (const auto& [name, binding] : index.class_bindings) {
    string_token_map_insert(map, name);
    const std::string lower = to_lower_ascii(name);
    const std::string_view view = lower;
    if (view.starts_with("ccitadel_")) string_token_map_insert(map, "citadel_" + std::string(view.substr(9)));
    // "c_" is tested before the bare "c": otherwise "c_citadelteam" would be stored as
    // "_citadelteam".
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

void upgrade_name_assign(const StringTokenMap& map, std::uint32_t token, std::string& out) {
  if (token == 0) {
    out.clear();
  } else if (auto name = string_token_lookup(map, token)) {
    out.assign(*name);
  } else {
    char text[16];
    const auto end = fmt::format_to_n(text, sizeof text, "0x{:08x}", token).out;
    // No terminator is written, so `end` marks the length: 255 gives the ten characters
    // "0x000000ff".
    out.assign(text, end);
  }
}

std::string upgrade_name_lookup(const StringTokenMap& map, std::uint32_t token) {
  std::string name;
  upgrade_name_assign(map, token, name);
  return name;
}

}  // namespace qm::reader

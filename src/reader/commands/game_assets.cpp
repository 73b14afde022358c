/*
 * Builds two JSON tables keyed by hero id, names and primary weapon figures, from a public web
 * service. Both jobs take the same path: reduce the build id to a usable version, look for a
 * cached file of that version, otherwise fetch, filter entry by entry, and write the result back
 * to the cache. Malformed entries are skipped singly, so one bad hero does not cost the rest. Only
 * a non-empty answer drawn from the service is written; fallbacks and empty results are not, so a
 * later call tries the network again.
 */
#include "reader/commands/game_assets.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "backend/http_client.h"
#include "reader/metadata/cache_files.h"
#include "reader/roster/hero_names.h"
#include "util/outside_origins.h"
#include "util/json_depth.h"
#include "util/product_hosts.h"
#include "util/text.h"

namespace qm::reader {
namespace {

constexpr std::size_t kMaxVersionLength = 32;
// Inclusive: the fallback asks for the ids 1 to 200.
constexpr std::int32_t kBuiltinHeroIdLast = 200;

// The ranges are spelled out so that the result does not depend on the locale. A slash, an
// ampersand or a percent sign is refused, which matters because the version becomes part of both a
// file name and a query.
bool version_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' ||
         c == '-';
}

// Percent-encodes each byte outside the unreserved URL characters: "a b" becomes "a%20b". A
// version that passed usable_client_version comes through unchanged.
std::string url_escape(std::string_view text) {
  std::string out;
  // The byte has to be unsigned: a negative char would be formatted with a minus sign instead of
  // as two hex digits.
  for (unsigned char c : text) {
    if (version_char(static_cast<char>(c)) || c == '~') out.push_back(static_cast<char>(c));
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

// With the stem "heroes", version "1.2" gives "heroes_1.2.json" and no version gives
// "heroes.json", so answers for different builds never share a file.
std::string cache_file(std::string_view stem, const std::optional<std::string>& version) {
  return version ? fmt::format("{}_{}.json", stem, *version) : fmt::format("{}.json", stem);
}

// The cached answer when it is an object with at least one member.
std::optional<Json> cached_answer(const std::string& file) {
  auto cached = metadata_cache_read(file);
  if (cached && cached->is_object() && !cached->empty()) return std::move(*cached);
  return std::nullopt;
}

std::optional<std::uint64_t> non_negative_integer(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  // Covers a value stored as signed though it is not negative. A negative number, a fraction or a
  // numeric string gives nothing; even 3.0 does, being stored as floating point.
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value->get<std::int64_t>());
  return std::nullopt;
}

std::optional<double> finite_number(const Json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

// Keeps the member present in the output: a missing, non-numeric or non-finite value becomes null,
// not zero.
Json number_or_null(const Json& object, std::string_view key) {
  auto number = finite_number(json_member(object, key));
  return number ? Json(*number) : Json(nullptr);
}

// Goes through a map first so that the ids are added in text order, "10" before "2", just as
// hero_name_map_job does with fetched names.
Json builtin_hero_names() {
  std::map<std::string, std::string> names;
  for (std::int32_t id = 1; id <= kBuiltinHeroIdLast; ++id) builtin_hero_names_next(id, names);
  Json reply = Json::object();
  for (const auto& entry : names) hero_names_rekey_next(entry, reply);
  return reply;
}

// Class name → its "weapon_info", for items that carry a bullet damage.
std::map<std::string, Json, std::less<>> weapon_table(const Json& items) {
  std::map<std::string, Json, std::less<>> table;
  // An answer of another shape gives an empty table, which in turn leaves weapon_stats_job with an
  // empty reply.
  if (!items.is_array()) return table;
  for (const Json& item : items) {
    if (!item.is_object()) continue;
    const Json* class_name = json_member(item, "class_name");
    const Json* info = json_member(item, "weapon_info");
    // Only the presence of bullet_damage is tested. An item where it is null still enters the
    // table and later shows a null base_bullet_damage.
    if (!class_name || !class_name->is_string() || !info || !info->is_object() || !info->contains("bullet_damage"))
      continue;
    // When a class name occurs twice, the later item replaces the earlier one.
    table[class_name->get<std::string>()] = *info;
  }
  return table;
}

Json weapon_entry(const Json& info, const Json& hero, const std::string& weapon_class) {
  // Unlike the other figures, a missing growth per level counts as 0 and not as null.
  double per_level = 0;
  if (const Json* upgrades = json_member(hero, "standard_level_up_upgrades"); upgrades && upgrades->is_object())
    per_level = finite_number(json_member(*upgrades, "MODIFIER_VALUE_BASE_BULLET_DAMAGE_FROM_LEVEL")).value_or(0);
  const auto bullets = non_negative_integer(json_member(info, "bullets"));
  Json entry = Json::object();
  entry["base_bullet_damage"] = number_or_null(info, "bullet_damage");
  entry["headshot_mult"] = number_or_null(info, "crit_bonus_start");
  entry["bullets"] = bullets ? Json(*bullets) : Json(nullptr);
  entry["cycle_time"] = number_or_null(info, "cycle_time");
  entry["per_level"] = per_level;
  entry["weapon_class"] = weapon_class;
  return entry;
}

}  // namespace

std::string game_assets_base() { return game_assets_origin(); }

std::optional<std::string> usable_client_version(const std::optional<std::string>& build_id) {
  // A build id that is too long is dropped as a whole, not cut: 32 characters pass, 33 mean no
  // version.
  if (!build_id || build_id->empty() || build_id->size() > kMaxVersionLength) return std::nullopt;
  for (char c : *build_id)
    if (!version_char(c)) return std::nullopt;
  return build_id;
}

std::string client_version_suffix(const std::optional<std::string>& version) {
  return version ? "&client_version=" + url_escape(*version) : std::string();
}

std::optional<Json> assets_api_get(std::string_view path, std::string_view suffix) {
  backend::HttpRequest request;
  request.url = fmt::format("{}/v2/{}?language=english{}", game_assets_base(), path, suffix);
  const backend::HttpOutcome outcome = backend::http_send(request);
  // Three ways to fail: no response at all, an error status from 400 up, or a body that could not
  // be read to its end. A partial body must not reach the parser.
  if (outcome.kind != backend::HttpOutcome::Kind::Response || outcome.status >= 400 || outcome.read_error)
    return std::nullopt;
  auto parsed = json_parse_untrusted(outcome.body);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

void builtin_hero_names_next(std::int32_t id, std::map<std::string, std::string>& names) {
  std::string name = hero_display_name(id);
  // An id without a real name is left out, so the map may hold fewer names than ids asked for.
  if (name.empty() || starts_with(name, "Hero ")) return;
  names[std::to_string(id)] = std::move(name);
}

void hero_names_rekey_next(const std::pair<const std::string, std::string>& entry, Json& reply) {
  reply[entry.first] = entry.second;
}

Json hero_name_map_job(const std::optional<std::string>& client_version) {
  const auto version = usable_client_version(client_version);
  const std::string file = cache_file("heroes", version);
  if (auto cached = cached_answer(file)) return std::move(*cached);

  std::map<std::string, std::string> names;
  if (auto heroes = assets_api_get("heroes", client_version_suffix(version)); heroes && heroes->is_array()) {
    for (const Json& hero : *heroes) {
      if (!hero.is_object()) continue;
      const auto id = non_negative_integer(json_member(hero, "id"));
      const Json* name = json_member(hero, "name");
      // An empty name is treated like a missing one. If the service repeats an id, the last usable
      // name wins.
      if (!id || !name || !name->is_string() || name->get_ref<const std::string&>().empty()) continue;
      names[std::to_string(*id)] = name->get<std::string>();
    }
  }
  // Reached when the request failed as well as when no entry was usable. Returning before the
  // write keeps the built-in names out of the cache, where they would hide the service's answer
  // from later calls.
  if (names.empty()) return builtin_hero_names();
  Json reply = Json::object();
  for (const auto& entry : names) hero_names_rekey_next(entry, reply);
  (void)metadata_cache_write_json(file, reply);
  return reply;
}

Json weapon_stats_job(const std::optional<std::string>& client_version) {
  const auto version = usable_client_version(client_version);
  const std::string file = cache_file("weaponstats", version);
  if (auto cached = cached_answer(file)) return std::move(*cached);

  const std::string suffix = client_version_suffix(version);
  // Both requests go out even when the first fails.
  const auto heroes = assets_api_get("heroes", suffix);
  const auto items = assets_api_get("items", suffix);
  // Heroes and items are both needed, since the join below has nothing to work with if either is
  // missing. The empty object is not cached.
  if (!heroes || !items) return Json::object();

  const auto weapons = weapon_table(*items);
  Json reply = Json::object();
  if (heroes->is_array()) {
    for (const Json& hero : *heroes) {
      if (!hero.is_object()) continue;
      const auto id = non_negative_integer(json_member(hero, "id"));
      const Json* hero_items = json_member(hero, "items");
      if (!id || !hero_items || !hero_items->is_object()) continue;
      const Json* primary = json_member(*hero_items, "weapon_primary");
      if (!primary || !primary->is_string()) continue;
      // The join: a hero with id 7 whose weapon_primary is "w_a" gets, under "7", the figures of
      // the item with class name "w_a". A hero whose weapon is not in the table is left out.
      auto weapon = weapons.find(primary->get_ref<const std::string&>());
      if (weapon == weapons.end()) continue;
      reply[std::to_string(*id)] = weapon_entry(weapon->second, hero, weapon->first);
    }
  }
  // cached_answer would reject an empty object anyway, so writing one would gain nothing.
  if (reply.empty()) return reply;
  (void)metadata_cache_write_json(file, reply);
  return reply;
}

}  // namespace qm::reader

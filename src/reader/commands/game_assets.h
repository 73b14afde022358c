#pragma once
// Heroes and weapons as the public game-assets service publishes them. Each
// job keeps its last good answer in the metadata cache, one file per game
// build, and serves that file instead of the network while it holds a
// non-empty object. Neither job fails: without the service the hero map
// falls back to the built-in names and the weapon table is empty.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace qm::reader {

// The origin (util/outside_origins.h): QUILLMARSH_GAME_ASSETS_BASE when
// set, so a test can serve it on loopback, else https:// and the built-in
// host.
std::string game_assets_base();

// The build id as it may enter a file name and a query: 1 to 32 characters
// of [0-9A-Za-z._-]. Anything else is treated as no version.
std::optional<std::string> usable_client_version(const std::optional<std::string>& build_id);

// GET base + "/v2/" + path + "?language=english" + suffix (a suffix begins
// with "&"), parsed as JSON; nothing on any failure. Nothing is logged.
std::optional<Json> assets_api_get(std::string_view path, std::string_view suffix);

// "&client_version=" and the escaped version, or empty without one.
std::string client_version_suffix(const std::optional<std::string>& version);

// Hero id (decimal text) → name, keys in text order.
Json hero_name_map_job(const std::optional<std::string>& client_version);

// Hero id (decimal text) → {base_bullet_damage, headshot_mult, bullets,
// cycle_time, per_level, weapon_class}, heroes in the service's order.
Json weapon_stats_job(const std::optional<std::string>& client_version);

// The built-in fallback, one id at a time: keeps the table's name of `id`
// unless it is empty or a "Hero " placeholder.
void builtin_hero_names_next(std::int32_t id, std::map<std::string, std::string>& names);
// Moves one name of the text-ordered map into the reply object.
void hero_names_rekey_next(const std::pair<const std::string, std::string>& entry, Json& reply);

}  // namespace qm::reader

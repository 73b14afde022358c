#pragma once
// What a presence update carries: the game half the session poller reads
// from a live tick, joined with the player's social preferences and the
// signed-in account. Built only by presence_update_build.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell_interface/app_handle.h"
#include "util/json.h"

namespace qm::store {
class AppStore;
}

namespace qm::discord {

// The empty input: empty texts, no optional texts, every flag false.
struct PresenceInput {
  std::string game_phase;
  std::string game_mode;
  std::string match_mode;
  std::string hero_name;
  std::optional<std::string> hero_image;
  std::optional<std::string> hideout_text;
  bool has_clock = false;
  float clock_secs = 0;
  bool in_party = false;
  std::uint32_t party_count = 0;
  std::uint32_t team_size = 0;
  bool has_brawl_score = false;
  std::uint32_t brawl_score_own = 0;
  std::uint32_t brawl_score_other = 0;
  bool in_match = false;
  friend bool operator==(const PresenceInput&, const PresenceInput&) = default;
};

struct PresenceUpdate {
  std::optional<std::uint64_t> account_id;
  PresenceInput input;
  bool rich_presence = false;
  bool only_when_in_game = false;
  bool game_running = false;
  bool show_hero_name = true;
  bool show_match_status = true;
  bool show_profile_button = true;
  bool show_quillmarsh_button = false;
  friend bool operator==(const PresenceUpdate&, const PresenceUpdate&) = default;
};

// The social preferences and the account from the store (the preference
// defaults and no account without one), with `input` copied.
PresenceUpdate presence_update_build(store::AppStore* store, const PresenceInput& input, bool game_running);

// False for an empty name or "invalid"/"none" in any ASCII case, after
// trimming white space.
bool mode_is_meaningful(std::string_view name);
// "Standard" for exactly "Unranked", else the name.
std::string match_mode_label(std::string_view name);
// "Street Brawl" for exactly "StreetBrawl", else the name.
std::string game_mode_label(std::string_view name);

// The first image of the hero's `images` whose value is text, among the
// small icon, the minimap picture and the hero card (WebP first); it counts
// only when it starts with "https://" and holds at most 256 bytes.
std::optional<std::string> hero_image_url(const Json& images);

}  // namespace qm::discord

/*
 * Joins the stored social preferences and the account with the game input into the update the
 * worker acts on, and holds the rules for mode names and hero pictures used to build inputs and
 * texts. No preference is cached here, so a change reaches Discord with the next update that is
 * built.
 */
#include "discord/presence.h"

#include <array>

#include "store/app_store.h"
#include "store/highlight_prefs.h"
#include "store/settings.h"
#include "util/mode_label.h"

namespace qm::discord {

PresenceUpdate presence_update_build(store::AppStore* store, const PresenceInput& input, bool game_running) {
  store::SocialPrefs social;
  std::optional<std::uint64_t> account;
  // Without an account activity_build leaves out the profile button, whatever the preference says.
  if (store) {
    social = store::highlight_social_prefs_get(*store).second;
    account = store::current_steam_account_id(*store);
  }
  PresenceUpdate update;
  update.account_id = account;
  update.input = input;
  update.rich_presence = social.discordRichPresence;
  update.only_when_in_game = social.onlyWhenInGame;
  update.game_running = game_running;
  update.show_hero_name = social.showHeroName;
  update.show_match_status = social.showMatchStatus;
  update.show_profile_button = social.showProfileButton;
  update.show_quillmarsh_button = social.showQuillmarshButton;
  return update;
}

bool mode_is_meaningful(std::string_view name) { return mode_label_is_valid(name); }

std::string match_mode_label(std::string_view name) {
  return name == "Unranked" ? std::string("Standard") : std::string(name);
}

std::string game_mode_label(std::string_view name) {
  return name == "StreetBrawl" ? std::string("Street Brawl") : std::string(name);
}

std::optional<std::string> hero_image_url(const Json& images) {
  static constexpr std::array<std::string_view, 6> kKeys = {
      "icon_image_small_webp", "icon_image_small", "minimap_image_webp",
      "minimap_image",         "icon_hero_card_webp", "icon_hero_card"};
  if (!images.is_object()) return std::nullopt;
  for (std::string_view key : kKeys) {
    auto found = images.find(key);
    if (found == images.end() || !found->is_string()) continue;
    const auto& url = found->get_ref<const std::string&>();
    if (url.starts_with("https://") && url.size() <= 256) return url;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace qm::discord

/*
 * Turns one presence update into the activity shown on Discord, and that activity into the JSON
 * text the worker writes to its connection. activity_build picks the texts, pictures and buttons,
 * activity_json lays them out as an object, and set_activity_payload wraps that object in a
 * command frame. Nothing is kept between calls: the match start is passed in, so equal updates
 * with an equal start give equal activities, and the worker relies on that to skip repeats.
 */
#include "discord/activity.h"

#include <array>

#include <fmt/format.h>

#include "util/product_hosts.h"
#include "util/random_bytes.h"
#include "util/text.h"

namespace qm::discord {

namespace {

constexpr std::string_view kInProgress = "GameInProgress";

// The first case that fits wins, so the order of the tests is their priority. In progress with
// game mode "StreetBrawl" and a score of 2 to 1 the line is "Street Brawl (2-1)"; with no score
// and match mode "Unranked" it is "Playing Standard".
std::string details_line(const PresenceUpdate& update) {
  const PresenceInput& input = update.input;
  if (!update.show_match_status) return "Playing Deadlock";
  std::string_view game_mode = trim(input.game_mode);
  std::string_view match_mode = trim(input.match_mode);
  if (input.game_phase == kInProgress) {
    // The hideout also reports GameInProgress, but without a real game mode, so it has to be told
    // apart before the score and the modes are looked at.
    if (!mode_is_meaningful(game_mode)) {
      if (update.show_hero_name && input.hideout_text) return *input.hideout_text;
      return "Relaxing in the Hideout";
    }
    if (input.has_brawl_score) return fmt::format("Street Brawl ({}-{})", input.brawl_score_own, input.brawl_score_other);
    if (mode_is_meaningful(match_mode)) return "Playing " + match_mode_label(match_mode);
    return "Playing " + game_mode_label(game_mode);
  }
  if (input.in_match) return "Starting Match";
  if (update.game_running) return "In Menus";
  return "Touching Grass";
}

}  // namespace

PresenceActivity activity_build(const PresenceUpdate& update, std::optional<std::int64_t> match_start) {
  const PresenceInput& input = update.input;
  PresenceActivity activity;
  // With a hero picture the logo moves to the small slot; without one the small fields stay unset
  // and activity_json leaves them out.
  if (update.show_hero_name && input.hero_image) {
    activity.large_image = *input.hero_image;
    std::string_view name = trim(input.hero_name);
    activity.large_text = name.empty() ? std::string(kProductDisplayName) : std::string(name);
    activity.small_image = std::string(kLogoImageKey);
    activity.small_text = std::string(kProductDisplayName);
  } else {
    activity.large_image = std::string(kLogoImageKey);
    activity.large_text = std::string(kProductDisplayName);
  }
  activity.details = details_line(update);
  if (update.show_match_status && input.in_party) {
    // A party of 3 in a team of 6 reads "In a Party (3 of 6)"; counts of 0 and 1 both read
    // "Playing Solo".
    activity.state = input.party_count >= 2 ? fmt::format("In a Party ({} of {})", input.party_count, input.team_size)
                                            : std::string("Playing Solo");
  }
  if (input.game_phase == kInProgress) activity.start = match_start;
  if (update.account_id && update.show_profile_button) {
    activity.buttons.push_back({"View Stats", fmt::format("{}/profile/{}", kSiteOrigin, *update.account_id)});
  }
  if (update.show_quillmarsh_button) activity.buttons.push_back({"Get Quillmarsh", std::string(kSiteOrigin)});
  return activity;
}

Json activity_json(const PresenceActivity& activity) {
  Json out = Json::object();
  if (activity.state) out["state"] = *activity.state;
  out["details"] = activity.details;
  if (activity.start) out["timestamps"] = Json{{"start", *activity.start}};
  Json assets = Json::object();
  assets["large_image"] = activity.large_image;
  assets["large_text"] = activity.large_text;
  if (activity.small_image) assets["small_image"] = *activity.small_image;
  if (activity.small_text) assets["small_text"] = *activity.small_text;
  out["assets"] = std::move(assets);
  if (!activity.buttons.empty()) {
    Json buttons = Json::array();
    for (const auto& button : activity.buttons) buttons.push_back(Json{{"label", button.label}, {"url", button.url}});
    out["buttons"] = std::move(buttons);
  }
  return out;
}

std::string handshake_payload(std::string_view application_id) {
  Json frame = Json::object();
  frame["v"] = 1;
  frame["client_id"] = std::string(application_id);
  return json_dump(frame);
}

std::string set_activity_payload(std::int64_t pid, const PresenceActivity* activity, std::string_view nonce) {
  Json args = Json::object();
  args["pid"] = pid;
  args["activity"] = activity ? activity_json(*activity) : Json(nullptr);
  Json frame = Json::object();
  frame["cmd"] = "SET_ACTIVITY";
  frame["args"] = std::move(args);
  frame["nonce"] = std::string(nonce);
  return json_dump(frame);
}

std::string uuid_v4() {
  std::array<unsigned char, 16> bytes{};
  random_bytes(bytes.data(), bytes.size());
  // The top four bits become the version, 4, and the low four stay random: 0x3A turns into 0x4A.
  // Byte 8 gets the variant bits 10 at its top in the same way, so 0xFF turns into 0xBF.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits: 32 digits and 4
    // hyphens fill the 36 characters reserved.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text += fmt::format("{:02x}", bytes[i]);
  }
  return text;
}

}  // namespace qm::discord

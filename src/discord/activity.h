#pragma once
// The activity shown on the player's Discord profile, as the worker builds,
// compares and remembers it, and the JSON frames that set or clear it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "discord/presence.h"
#include "util/json.h"

namespace qm::discord {

inline constexpr std::string_view kProductDisplayName = "Quillmarsh Rarivuzaz";
inline constexpr std::string_view kLogoImageKey = "quillmarsh_logo";

struct PresenceButton {
  std::string label;
  std::string url;
  friend bool operator==(const PresenceButton&, const PresenceButton&) = default;
};

struct PresenceActivity {
  std::optional<std::int64_t> start;
  std::vector<PresenceButton> buttons;
  std::string large_image;
  std::string large_text;
  std::string details;
  std::optional<std::string> state;
  std::optional<std::string> small_image;
  std::optional<std::string> small_text;
  friend bool operator==(const PresenceActivity&, const PresenceActivity&) = default;
};

// The activity of one update; `match_start` is the start the worker keeps
// (seconds since 1970), shown only while a match is in progress.
PresenceActivity activity_build(const PresenceUpdate& update, std::optional<std::int64_t> match_start);

// The activity object: "state" (when present), "details", "timestamps"
// (when started), "assets", "buttons" (when any).
Json activity_json(const PresenceActivity& activity);

// The handshake payload {"v":1,"client_id":…}.
std::string handshake_payload(std::string_view application_id);
// A SET_ACTIVITY command for this process; no activity clears it.
std::string set_activity_payload(std::int64_t pid, const PresenceActivity* activity, std::string_view nonce);

// A random version-4 UUID, hyphenated and lower case.
std::string uuid_v4();

}  // namespace qm::discord

#pragma once
// The texts of a friend record: the persona name and the rich-presence
// text, both written by other players and so cleaned before anything shows
// them, and the presence text read as what the friend is doing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::reader {

// Cut at the first NUL and trimmed; kept only when 2 to 64 bytes long,
// free of control characters, and made of printable ASCII or Unicode
// letters and digits.
std::optional<std::string> display_text_clean(std::string_view text);
// The same for a text the caller hands over.
std::optional<std::string> presence_text_clean(std::string text);

// The text itself when it is one of the presence texts the classifier
// knows: a game-mode prefix, or a status word in any letter case.
std::optional<std::string> presence_text_recognized(std::optional<std::string> text);

struct PresenceStatus {
  std::string kind;  // "in_game", "in_party", "in_hideout", "away", "online", "in_menus", "spectating", "finding_match", "other"
  std::optional<std::string> hero_name;
  std::optional<std::uint32_t> minutes;
  bool operator==(const PresenceStatus&) const = default;
};

PresenceStatus presence_status_parse(std::string_view text);

// Kinds where the friend is in the game and doing something there.
bool presence_kind_active(std::string_view kind);

}  // namespace qm::reader

/*
 * Cleans the texts of a friend record and sorts the presence text into a kind such as "in_game" or
 * "away". Cleaning cuts, trims and checks the length and every code point, and yields either an
 * owned copy or nothing. Recognition and parsing both try the game-mode prefixes first and then
 * compare a lower-case copy, so a word added to one usually needs a look at the other. Parsing
 * gives every text a kind, with "other" as the last resort, while recognition turns unknown texts
 * away. The functions share only constant tables.
 */
#include "reader/friends/presence_text.h"

#include <algorithm>
#include <array>
#include <charconv>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "util/text.h"

namespace qm::reader {
namespace {

// Both limits count UTF-8 bytes, not characters: a lone two-byte letter meets the minimum, and 64
// bytes hold only 32 such letters.
constexpr std::size_t kDisplayTextMin = 2;
constexpr std::size_t kDisplayTextMax = 64;

// Matched with their letter case and colon as written, so "ranked: Haze" has no mode prefix.
constexpr std::array<std::string_view, 9> kModePrefixes = {
    "Deadlock:", "Ranked:", "Hero Labs:", "Lobby:", "Bots:", "Tutorial:", "Sandbox:", "Placement Match:", "Street Brawl:",
};
// Compared for equality with a text already lower-cased, so an entry with a capital letter here
// could not match.
constexpr std::array<std::string_view, 9> kStatusWords = {
    "away", "busy", "online", "snooze", "offline", "main menu", "not friends", "sent invite", "finding match",
};

// The code point starting at `at`, moving `at` past it; negative when the
// bytes there are no well-formed sequence.
UChar32 next_code_point(std::string_view text, std::size_t& at) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  auto index = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  // U8_NEXT moves the index even over an ill-formed sequence and sets a negative code point, so a
  // loop over the text always moves forward.
  U8_NEXT(bytes, index, length, c);
  at = static_cast<std::size_t>(index);
  return c;
}

// The text without white space (Unicode's sense) at either end.
std::string_view trim_unicode(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t after = begin;
    const UChar32 c = next_code_point(text, after);
    // Malformed bytes end the trimming and stay in the text, where the check in `displayable` then
    // rejects them.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = after;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last sequence.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    // The sequence must end exactly at `end`: stray continuation bytes after a complete space
    // would otherwise be cut away with it instead of being kept for rejection.
    std::size_t after = start;
    const UChar32 c = next_code_point(text, after);
    if (c < 0 || after != end || !u_isUWhiteSpace(c)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

// The two control ranges of Unicode, with DEL (0x7F) joined to the second.
bool control_character(UChar32 c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// The Alphabetic property leaves out plain digits, so the three number categories are asked for
// separately.
bool alphanumeric(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = static_cast<UCharCategory>(u_charType(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Outside ASCII only letters and numbers pass: one emoji, typographic quote or inner no-break
// space rejects the whole text.
bool displayable(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const UChar32 c = next_code_point(text, at);
    if (c < 0 || control_character(c)) return false;
    if (!(c >= 0x20 && c <= 0x7E) && !alphanumeric(c)) return false;
  }
  return true;
}

// An empty rest is still a match: "Ranked:" gives an empty view, which differs from no prefix at
// all.
std::optional<std::string_view> mode_rest(std::string_view text) {
  for (std::string_view prefix : kModePrefixes) {
    if (text.starts_with(prefix)) return text.substr(prefix.size());
  }
  return std::nullopt;
}

std::optional<std::string> non_empty(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

// The digits at the very start: "12 min)" gives 12, " 12" gives nothing. A number above 4294967295
// makes from_chars fail and gives nothing instead of a wrapped value.
std::optional<std::uint32_t> leading_number(std::string_view text) {
  const std::size_t digits = std::find_if_not(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) -
                             text.begin();
  if (digits == 0) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + digits, value);
  if (error != std::errc() || end != text.data() + digits) return std::nullopt;
  return value;
}

// "Haze (12 min)": the hero before the first "(", the minutes after the last.
PresenceStatus in_game(std::string_view rest) {
  rest = trim(rest);
  // Without a "(" `open` is npos, so the whole rest becomes the hero and the minutes are looked
  // for at its own start.
  const std::size_t open = rest.find('(');
  const std::size_t last_open = rest.rfind('(');
  PresenceStatus status{"in_game", non_empty(trim(rest.substr(0, open))), std::nullopt};
  status.minutes = leading_number(last_open == std::string_view::npos ? rest : rest.substr(last_open + 1));
  return status;
}

}  // namespace

std::optional<std::string> display_text_clean(std::string_view text) {
  // The cut comes before the trim, so white space just ahead of the NUL is trimmed too. Without a
  // NUL, find gives npos and the text stays whole.
  text = text.substr(0, text.find('\0'));
  text = trim_unicode(text);
  if (text.size() < kDisplayTextMin || text.size() > kDisplayTextMax || !displayable(text)) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> presence_text_clean(std::string text) { return display_text_clean(text); }

// Only the comparison uses lower case; the text comes back with its own letter case, which
// `presence_status_parse` needs for its mode prefixes.
std::optional<std::string> presence_text_recognized(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  if (mode_rest(*text)) return text;
  const std::string lower = to_lower_ascii(*text);
  const std::string_view l = lower;
  const bool known = l.find("party") != std::string_view::npos || l.find("hideout") != std::string_view::npos ||
                     l.starts_with("spectating") || l.starts_with("in a ") || l.starts_with("looking") ||
                     (l.starts_with("testing ") && l.ends_with(" in sandbox mode") && l.size() >= 16) ||
                     std::find(kStatusWords.begin(), kStatusWords.end(), l) != kStatusWords.end();
  if (!known) return std::nullopt;
  return text;
}

PresenceStatus presence_status_parse(std::string_view text) {
  text = trim(text);
  if (auto rest = mode_rest(text)) return in_game(*rest);
  constexpr std::string_view kTesting = "Testing ";
  constexpr std::string_view kSandbox = " in Sandbox Mode";
  // The size check keeps the two parts from sharing a space. "Testing in Sandbox Mode" is 23 bytes
  // and satisfies both ends, but 23 - 8 = 15 is below the 16 of the ending, and the hero's length
  // would wrap below zero.
  if (text.starts_with(kTesting) && text.ends_with(kSandbox) && text.size() - kTesting.size() >= 16) {
    const std::string_view hero = text.substr(kTesting.size(), text.size() - kTesting.size() - kSandbox.size());
    return {"in_game", non_empty(trim(hero)), std::nullopt};
  }
  const std::string lower = to_lower_ascii(text);
  const std::string_view l = lower;
  // The order decides texts that match twice: "party" anywhere wins over "hideout". "offline",
  // "not friends" and "sent invite" have no case here and become "other".
  auto kind = [&]() -> std::string_view {
    if (l.find("party") != std::string_view::npos || l.starts_with("in a ")) return "in_party";
    if (l.find("hideout") != std::string_view::npos) return "in_hideout";
    if (l == "away" || l == "busy" || l == "snooze") return "away";
    if (l == "online") return "online";
    if (l == "main menu") return "in_menus";
    if (l.starts_with("spectating")) return "spectating";
    if (l == "finding match") return "finding_match";
    return "other";
  }();
  return {std::string(kind), std::nullopt, std::nullopt};
}

// The names must equal those `presence_status_parse` returns; a kind missing here, such as "away",
// "online" or "other", counts as not active.
bool presence_kind_active(std::string_view kind) {
  constexpr std::array<std::string_view, 6> kActive = {"in_game",    "in_party",   "in_menus",
                                                       "spectating", "in_hideout", "finding_match"};
  return std::find(kActive.begin(), kActive.end(), kind) != kActive.end();
}

}  // namespace qm::reader

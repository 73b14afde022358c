/*
 * Reads a player's live modifiers in two independent ways. One pass collects, by source class
 * name, which sources have a timed modifier and the largest stack count of each; a second step
 * lays those findings over the item list, position by position. The other way splits each
 * modifier's label at the middle dots and turns the pieces that start with a number and name a
 * known stat into bonuses. Nothing is kept between calls, and text that does not fit is dropped
 * silently.
 */
#include "buildlab/modifier_tracker/modifier_tracker.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "util/text.h"

namespace qm::buildlab {
namespace {

constexpr std::string_view kMiddleDot = "\xC2\xB7";

// Keys must be lower case, because the label text is lowered before an exact comparison. Several
// spellings may share one stat, and a name missing here yields no bonus.
constexpr std::pair<std::string_view, std::string_view> kPickupStatNames[] = {
    {"health", "EMaxHealth"},
    {"bonus health", "EMaxHealth"},
    {"health regen", "EBaseHealthRegen"},
    {"stamina", "EStamina"},
    {"max ammo", "EClipSizeIncrease"},
    {"clip size", "EClipSizeIncrease"},
    {"fire rate", "EFireRate"},
    {"move speed", "EMaxMoveSpeed"},
    {"sprint speed", "ESprintSpeed"},
    {"spirit power", "ETechPower"},
    {"weapon power", "EBaseWeaponDamageIncrease"},
    {"bonus weapon damage", "EBaseWeaponDamageIncrease"},
    {"bullet resist", "EBulletArmorDamageReduction"},
    {"spirit resist", "ETechArmorDamageReduction"},
    {"bullet lifesteal", "EBulletLifesteal"},
    {"cooldown reduction", "ETechCooldown"},
    {"ability cooldown reduction", "ETechCooldown"},
};

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The signed decimal at the start of `piece` and how many bytes it took.
std::optional<std::pair<double, std::size_t>> leading_number(std::string_view piece) {
  std::size_t at = 0;
  if (at < piece.size() && (piece[at] == '+' || piece[at] == '-')) ++at;
  const std::size_t digits = at;
  while (at < piece.size() && ascii_digit(piece[at])) ++at;
  if (at < piece.size() && piece[at] == '.') {
    ++at;
    while (at < piece.size() && ascii_digit(piece[at])) ++at;
  }
  // Without a digit or a point there is no number. A lone "." gets past this test and is turned
  // down by from_chars below.
  if (at == digits) return std::nullopt;
  // from_chars takes no "+"; "3." reads as 3.
  std::string_view text = piece.substr(piece[0] == '+' ? 1 : 0, at - (piece[0] == '+' ? 1 : 0));
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return std::pair(value, at);
}

// For "+25 Bonus Health" the number is 25 and takes 3 bytes; the trimmed rest, lowered, finds
// EMaxHealth, while the label keeps the original capitals. "Permanent" has no leading number and
// gives nothing.
std::optional<StatBonusEntry> pickup_of(std::string_view piece) {
  piece = trim_unicode_white_space(piece);
  const auto number = leading_number(piece);
  if (!number) return std::nullopt;
  std::string_view stat = trim_unicode_white_space(piece.substr(number->second));
  // The percent sign is dropped without scaling: "+5% Fire Rate" gives 5, not 0.05.
  if (stat.starts_with('%')) stat = trim_unicode_white_space(stat.substr(1));
  if (number->first == 0 || stat.empty()) return std::nullopt;
  const std::string lowered = to_lower_ascii(stat);
  for (const auto& [text, key] : kPickupStatNames)
    if (text == lowered) return StatBonusEntry{std::string(key), "Pickup: " + std::string(stat), number->first};
  return std::nullopt;
}

}  // namespace

LiveModifierState live_modifier_track(std::span<const reader::LiveModifier> modifiers) {
  LiveModifierState live;
  for (const reader::LiveModifier& m : modifiers) {
    if (m.source.empty()) continue;
    if (m.remaining) live.timed_sources.insert(m.source);
    // try_emplace leaves an existing entry alone, so stacks of 2, 5 and 3 from one source end as
    // 5.
    auto [entry, fresh] = live.largest_stacks.try_emplace(m.source, 0);
    entry->second = std::max<std::int32_t>(entry->second, m.stacks);
  }
  return live;
}

ItemLiveState item_live_state(const ItemList& items, const LiveModifierState& live) {
  ItemLiveState state;
  state.stack_counts.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& class_name = items[i]->class_name;
    // Positions are stored rather than names, so two copies of one item are both marked active.
    if (live.timed_sources.contains(class_name)) state.active_items.insert(i);
    const auto stacks = live.largest_stacks.find(class_name);
    // An item without any modifier counts as one stack, but a modifier reporting 0 stacks leaves
    // 0. One push per item keeps the counts aligned with the item positions.
    state.stack_counts.push_back(stacks == live.largest_stacks.end() ? 1 : stacks->second);
  }
  return state;
}

std::vector<StatBonusEntry> pickup_bonuses_parse(std::span<const reader::LiveModifier> modifiers) {
  std::vector<StatBonusEntry> pickups;
  for (const reader::LiveModifier& m : modifiers) {
    std::string_view rest = m.label;
    while (!rest.empty()) {
      const std::size_t dot = rest.find(kMiddleDot);
      // When no dot is left, substr takes the whole remainder, so the last piece is read before
      // the loop ends.
      if (auto pickup = pickup_of(rest.substr(0, dot))) pickups.push_back(std::move(*pickup));
      if (dot == std::string_view::npos) break;
      rest.remove_prefix(dot + kMiddleDot.size());
    }
  }
  return pickups;
}

}  // namespace qm::buildlab

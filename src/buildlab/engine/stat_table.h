#pragma once
// The one vocabulary joining the hero's statistics (stat keys such as
// EMaxHealth) and the game's bonuses (modifier-value names such as
// MODIFIER_VALUE_HEALTH_MAX), and the rules that say how contributions to a
// stat combine. Every ordered walk over stats goes over STAT_TABLE; the
// indexes built from it keep no order.
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm::buildlab {

struct StatRow {
  std::string_view key;
  std::string_view unit;  // "%", "m/s", "s", "m", "/s" or empty
  std::span<const std::string_view> modifiers;
  bool multiplicative = false;
};

extern const std::array<StatRow, 58> STAT_TABLE;

// Stat key → figure; lookups take any text without a copy.
struct StatKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
using StatMap = std::unordered_map<std::string, double, StatKeyHash, std::equal_to<>>;

// The row of a stat key, compared exactly; nullptr when there is none.
const StatRow* stat_row_get(std::string_view key);

// The stat a modifier-value name feeds. A name listed in two rows feeds the
// first of them.
std::optional<std::string_view> stat_key_for_modifier(std::string_view modifier);

bool is_resist_stat(std::string_view key);
bool is_percent_increase_stat(std::string_view key);
// Stats whose contributions reduce by their magnitude, whatever the sign.
bool is_reduction_magnitude_stat(std::string_view key);

// Multiplicative when flagged or a resist; these combine as products of
// 1 − v/100.
bool stat_is_multiplicative(std::string_view key);
// A "%" stat that is not multiplicative, names no resist or chance and is
// not a percent-increase stat: its contributions raise it by percent.
bool stat_is_percentage_bonus(std::string_view key);

// The figure a running total starts from: 1 for a flagged row, else 0.
inline double stat_seed(const StatRow& row) { return row.multiplicative ? 1.0 : 0.0; }

}  // namespace qm::buildlab

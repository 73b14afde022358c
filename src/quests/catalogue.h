#pragma once
// The built-in quests, evaluated locally when the backend has none to give:
// 6 daily, 4 weekly (four tiers each) and 4 hidden quests. The index of an
// entry is what the per-account choice picks, so the order is fixed.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qm::quests {

struct QuestDef {
  std::string_view id;
  std::string_view metric;
  std::string_view mode;  // "standard" or "brawl"
  std::string_view title;
  std::int64_t target;
  std::int64_t reward;
};

struct QuestTier {
  std::int64_t threshold;
  std::int64_t essence;
};

struct TieredQuestDef {
  std::string_view id;
  std::string_view metric;
  std::string_view mode;
  std::string_view title;
  std::array<QuestTier, 4> tiers;  // thresholds ascending
};

std::span<const QuestDef> daily_catalogue();
std::span<const TieredQuestDef> weekly_catalogue();
std::span<const QuestDef> hidden_catalogue();

}  // namespace qm::quests

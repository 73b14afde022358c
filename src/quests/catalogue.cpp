/*
 * Holds the fixed quest tables and hands them out as read-only spans. The local evaluator picks an
 * entry by a hash modulo the table size, then uses its metric, target or tiers to build the quest.
 */
#include "quests/catalogue.h"

namespace qm::quests {
namespace {

// Adding, removing or moving an entry changes which quest a seed picks, even in the middle of a
// period, and the id becomes part of the quest id.
constexpr std::array<QuestDef, 6> kDaily{{
    {"wins", "wins", "standard", "Win 2 games", 2, 50},
    {"heroes", "distinct_heroes", "standard", "Play 3 different heroes", 3, 50},
    {"streak", "win_streak", "standard", "Win 2 games in a row", 2, 50},
    {"akratio", "akratio", "standard", "Get 2\xC3\x97 more assists than kills in a game", 1, 50},
    {"brawl", "brawl_games", "brawl", "Play 2 Brawl games", 2, 50},
    {"herowins", "distinct_hero_wins", "standard", "Win with 2 different heroes", 2, 50},
}};

// The first tier must stay the lowest, because the evaluator reports it as the next one to claim.
constexpr std::array<TieredQuestDef, 4> kWeekly{{
    {"assists", "assists", "standard", "Weekly Assists", {{{50, 50}, {100, 100}, {200, 200}, {300, 300}}}},
    {"kills", "kills", "standard", "Weekly Kills", {{{30, 50}, {60, 100}, {120, 200}, {200, 300}}}},
    {"wins", "wins", "standard", "Weekly Wins", {{{3, 50}, {6, 100}, {10, 200}, {15, 300}}}},
    {"souls", "souls_total", "standard", "Weekly Souls",
     {{{150'000, 50}, {300'000, 100}, {600'000, 200}, {1'000'000, 300}}}},
}};

constexpr std::array<QuestDef, 4> kHidden{{
    {"souls", "souls_game", "standard", "Earn 50,000 souls in a single match", 50'000, 75},
    {"duration", "duration_min", "standard", "Play a match lasting 45 minutes", 45, 75},
    {"kills", "kills_game", "standard", "Get 15 kills in a single match", 15, 75},
    {"assists", "assists_game", "standard", "Get 20 assists in a single match", 20, 75},
}};

}  // namespace

// The spans point into arrays of static storage, so references to their entries stay valid after
// the span is gone.
std::span<const QuestDef> daily_catalogue() { return kDaily; }
std::span<const TieredQuestDef> weekly_catalogue() { return kWeekly; }
std::span<const QuestDef> hidden_catalogue() { return kHidden; }

}  // namespace qm::quests

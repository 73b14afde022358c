#pragma once
// The metric names the per-tick fold writes, built once so that walking a
// player's modifiers formats no text.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "enriched/classification.h"

namespace qm::enriched {

// Fight-context tags in byte order; "open" stands alone when none applies.
enum class FightTag : std::uint8_t { Midboss, Urn, Walker, Open };
inline constexpr std::size_t kFightTagCount = 4;
inline constexpr std::array<std::string_view, kFightTagCount> FIGHT_TAG_NAMES{"midboss", "urn", "walker", "open"};

// One bit per tag, in the order above.
using TagSet = std::uint8_t;
inline constexpr TagSet kOpenOnly = TagSet{1} << static_cast<int>(FightTag::Open);

// The tag a modifier class gives its carrier, if any.
std::optional<FightTag> fight_tag_of_modifier(std::string_view modifier_class);

struct TagMetricNames {
  std::string hero_damage, objective_damage, healing, time_seconds, kills, deaths, assists;
};

struct CcKindMetricNames {
  std::string received_seconds, received_events, applied_seconds, applied_events;
};

const TagMetricNames& tag_metric_names(FightTag tag);
// The names of one crowd-control kind, by its cc_kind_index.
const CcKindMetricNames& cc_kind_metric_names(std::string_view kind);

}  // namespace qm::enriched

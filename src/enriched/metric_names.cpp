/*
 * Maps modifier classes to fight tags and hands out metric names from two tables, each built on
 * first use. The tables are function-local statics, so initialisation happens once even across
 * threads, and the returned references stay valid until program exit.
 */
#include "enriched/metric_names.h"

#include <fmt/format.h>

namespace qm::enriched {

std::optional<FightTag> fight_tag_of_modifier(std::string_view modifier_class) {
  if (modifier_class == "CCitadel_Modifier_CP_Capturer") {
    return FightTag::Urn;
  }
  if (modifier_class == "CCitadel_Modifier_CanDamageMidBoss") {
    return FightTag::Midboss;
  }
  if (modifier_class == "CCitadel_Modifier_Tier2Boss_RocketDamage_AuraDebuff") {
    return FightTag::Walker;
  }
  return std::nullopt;
}

const TagMetricNames& tag_metric_names(FightTag tag) {
  static const auto names = [] {
    std::array<TagMetricNames, kFightTagCount> all;
    for (std::size_t i = 0; i < kFightTagCount; ++i) {
      std::string_view t = FIGHT_TAG_NAMES[i];
      // The order follows the fields of TagMetricNames; for the tag "urn" the first name is
      // "urn.heroDamage" and the last "urn.assists".
      all[i] = {fmt::format("{}.heroDamage", t), fmt::format("{}.objectiveDamage", t),
                fmt::format("{}.healing", t),    fmt::format("{}.timeSeconds", t),
                fmt::format("{}.{}", t, "kills"), fmt::format("{}.{}", t, "deaths"),
                fmt::format("{}.{}", t, "assists")};
    }
    return all;
  }();
  // The enum value is the index, so FightTag and FIGHT_TAG_NAMES must keep the same order.
  return names[static_cast<std::size_t>(tag)];
}

const CcKindMetricNames& cc_kind_metric_names(std::string_view kind) {
  // Indexed by cc_kind_index; one spare entry so an unknown kind has names.
  static const auto names = [] {
    std::array<CcKindMetricNames, kCcKindCount + 1> all;
    for (const auto& row : CC_MODIFIER_KINDS) {
      std::string_view k = row.kind;
      // Rows that share a kind write the same texts to the same entry, so repeats do no harm.
      all[cc_kind_index(k)] = {fmt::format("cc.received.{}.seconds", k), fmt::format("cc.received.{}.events", k),
                               fmt::format("cc.applied.{}.seconds", k), fmt::format("cc.applied.{}.events", k)};
    }
    return all;
  }();
  return names[cc_kind_index(kind)];
}

}  // namespace qm::enriched

/*
 * Binds the hero records and their nested parts to text keys, one table per record type. The
 * overloads of `codec_for` differ in their tag argument, which selects the record type at compile
 * time. Each table is a function-local static: the first call builds it, concurrent first calls
 * wait for that one construction, and later calls return the same object. A key is a string apart
 * from the member it is bound to, so renaming a member leaves the stored format alone, while
 * editing the string changes it.
 */
#include "buildlab/catalog/heroes.h"

#include "util/record_table.h"

namespace qm::buildlab {

using record::defaulted;

const record::Codec& codec_for(record::Tag<StartStat>) {
  static const record::RecordCodec codec("StartStat", {
                                                          defaulted<&StartStat::value>("value"),
                                                          defaulted<&StartStat::display_stat_name>("display_stat_name"),
                                                      });
  return codec;
}

// The flag starts out false in a fresh LevelInfo, so a level has to be marked explicitly to count.
const record::Codec& codec_for(record::Tag<LevelInfo>) {
  static const record::RecordCodec codec("LevelInfo",
                                         {defaulted<&LevelInfo::use_standard_upgrade>("use_standard_upgrade")});
  return codec;
}

const record::Codec& codec_for(record::Tag<ShopTier>) {
  static const record::RecordCodec codec("ShopTier", {
                                                         defaulted<&ShopTier::gold_threshold>("gold_threshold"),
                                                         defaulted<&ShopTier::bonus>("bonus"),
                                                     });
  return codec;
}

// The element type of all three lists is ShopTier, whose own keys are bound in the table above.
const record::Codec& codec_for(record::Tag<CostBonuses>) {
  static const record::RecordCodec codec("CostBonuses", {
                                                            defaulted<&CostBonuses::weapon>("weapon"),
                                                            defaulted<&CostBonuses::vitality>("vitality"),
                                                            defaulted<&CostBonuses::spirit>("spirit"),
                                                        });
  return codec;
}

// `starting_stats`, `cost_bonuses` and `level_info` hold record types bound above, while `images`,
// `items` and `standard_level_up_upgrades` keep raw JSON values. Those are converted at the point
// of use, as `level_health_bonus` does for its entry.
const record::Codec& codec_for(record::Tag<Hero>) {
  static const record::RecordCodec codec("Hero",
                                         {
                                             defaulted<&Hero::id>("id"),
                                             defaulted<&Hero::class_name>("class_name"),
                                             defaulted<&Hero::name>("name"),
                                             defaulted<&Hero::images>("images"),
                                             defaulted<&Hero::hideout_rich_presence>("hideout_rich_presence"),
                                             defaulted<&Hero::starting_stats>("starting_stats"),
                                             defaulted<&Hero::items>("items"),
                                             defaulted<&Hero::cost_bonuses>("cost_bonuses"),
                                             defaulted<&Hero::standard_level_up_upgrades>("standard_level_up_upgrades"),
                                             defaulted<&Hero::level_info>("level_info"),
                                         });
  return codec;
}

}  // namespace qm::buildlab

/*
 * Binds items, their properties and their upgrade tiers to text keys. The tables follow the
 * nesting of the data: an item holds properties and upgrade tiers, a property may hold a scale
 * function, and a tier holds property changes. Each table is built once, on the first call for its
 * type, and the returned reference stays good for the rest of the program.
 */
#include "buildlab/catalog/items.h"

#include "util/record_table.h"

namespace qm::buildlab {

using record::defaulted;

// The two optional members can tell an absent entry from an empty string or an empty list.
const record::Codec& codec_for(record::Tag<ScaleFn>) {
  static const record::RecordCodec codec("ScaleFn",
                                         {
                                             defaulted<&ScaleFn::class_name>("class_name"),
                                             defaulted<&ScaleFn::specific_stat_scale_type>("specific_stat_scale_type"),
                                             defaulted<&ScaleFn::stat_scale>("stat_scale"),
                                             defaulted<&ScaleFn::scaling_stats>("scaling_stats"),
                                         });
  return codec;
}

// Presence matters here as much as content. A property without `provided_property_type` reaches a
// stat only through an override, one with a `scale_function` is kept even when its value is 0, and
// missing `usage_flags` count as no flag set.
const record::Codec& codec_for(record::Tag<Property>) {
  static const record::RecordCodec codec("Property",
                                         {
                                             defaulted<&Property::value>("value"),
                                             defaulted<&Property::provided_property_type>("provided_property_type"),
                                             defaulted<&Property::scale_function>("scale_function"),
                                             defaulted<&Property::tooltip_section>("tooltip_section"),
                                             defaulted<&Property::usage_flags>("usage_flags"),
                                         });
  return codec;
}

const record::Codec& codec_for(record::Tag<PropertyUpgrade>) {
  static const record::RecordCodec codec("PropertyUpgrade",
                                         {
                                             defaulted<&PropertyUpgrade::name>("name"),
                                             defaulted<&PropertyUpgrade::bonus>("bonus"),
                                             defaulted<&PropertyUpgrade::upgrade_type>("upgrade_type"),
                                             defaulted<&PropertyUpgrade::scale_stat_filter>("scale_stat_filter"),
                                         });
  return codec;
}

// A tier is a record of its own although it has one member, so an item's `upgrades` is a list of
// tiers, each with its list of changes.
const record::Codec& codec_for(record::Tag<AbilityUpgrade>) {
  static const record::RecordCodec codec("AbilityUpgrade",
                                         {defaulted<&AbilityUpgrade::property_upgrades>("property_upgrades")});
  return codec;
}

// The index keys items by `class_name`, directly and through its token, and not by `id`; two items
// with an empty class name would therefore share one key. `cost` is optional, so an item without a
// price differs from one that costs 0.
const record::Codec& codec_for(record::Tag<Item>) {
  static const record::RecordCodec codec("Item", {
                                                     defaulted<&Item::id>("id"),
                                                     defaulted<&Item::name>("name"),
                                                     defaulted<&Item::class_name>("class_name"),
                                                     defaulted<&Item::cost>("cost"),
                                                     defaulted<&Item::item_slot_type>("item_slot_type"),
                                                     defaulted<&Item::properties>("properties"),
                                                     defaulted<&Item::weapon_info>("weapon_info"),
                                                     defaulted<&Item::ability_type>("ability_type"),
                                                     defaulted<&Item::upgrades>("upgrades"),
                                                 });
  return codec;
}

}  // namespace qm::buildlab

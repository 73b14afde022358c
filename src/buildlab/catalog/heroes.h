#pragma once
// The heroes of the build-lab catalog. The free-form maps carry the game's
// own vocabulary; the stat engine reads only the keys it knows of them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "buildlab/catalog/items.h"
#include "util/json.h"
#include "util/record_codec.h"

namespace qm::buildlab {

// One base stat; `display_stat_name` is the engine stat it feeds.
struct StartStat {
  Json value;
  std::optional<std::string> display_stat_name;
};

struct LevelInfo {
  bool use_standard_upgrade = false;  // reaching the level grants boons
};

// A shop-spending tier: from `gold_threshold` gold spent in a category on.
struct ShopTier {
  double gold_threshold = 0;
  double bonus = 0;
};

// Tiers per item category, scanned from the last; their order matters.
struct CostBonuses {
  std::vector<ShopTier> weapon;
  std::vector<ShopTier> vitality;
  std::vector<ShopTier> spirit;
};

struct Hero {
  std::int64_t id = 0;
  std::string class_name;
  std::string name;
  TextMap<Json> images;
  std::string hideout_rich_presence;
  TextMap<StartStat> starting_stats;
  TextMap<Json> items;  // weapon and abilities by slot name
  CostBonuses cost_bonuses;
  TextMap<Json> standard_level_up_upgrades;  // per-boon amounts by modifier name
  TextMap<LevelInfo> level_info;             // by level number in decimal
};

const record::Codec& codec_for(record::Tag<StartStat>);
const record::Codec& codec_for(record::Tag<LevelInfo>);
const record::Codec& codec_for(record::Tag<ShopTier>);
const record::Codec& codec_for(record::Tag<CostBonuses>);
const record::Codec& codec_for(record::Tag<Hero>);

}  // namespace qm::buildlab

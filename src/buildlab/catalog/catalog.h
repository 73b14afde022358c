#pragma once
// The build-lab catalog document: every item, ability and hero of the game,
// stored whole by the interface under the setting "catalog".
//
// It is read strictly: exact keys, unknown keys skipped (whatever their
// value), a repeated record key, a wrong JSON type or null where a field
// takes none rejects the whole document. Records may also come as arrays of
// their fields in order. Kept values nest at most 127 levels deep, the root
// included.
#include <string>
#include <string_view>
#include <vector>

#include "buildlab/catalog/heroes.h"
#include "buildlab/catalog/items.h"
#include "store/settings.h"
#include "util/result.h"

namespace qm::buildlab {

inline constexpr std::string_view kCatalogSettingKey = store::kCatalogKey;

struct Catalog {
  std::string build_id;
  std::vector<Item> items;
  std::vector<Hero> heroes;
};

const record::Codec& codec_for(record::Tag<Catalog>);

inline constexpr record::ReadLimits kCatalogReadLimits{.max_depth = 127, .count_skipped = false};

// The stored text as a catalog; the error names what was wrong and where.
Result<Catalog> catalog_parse(std::string_view text);

}  // namespace qm::buildlab

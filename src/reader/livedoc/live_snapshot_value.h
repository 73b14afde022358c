#pragma once
// The live state document as a JSON tree, for the field-log recorder, which
// picks fields out of it: the same keys in the same order and the same null
// rules as the written document. A float holds exactly its single-precision
// value as a double, so printing the tree shows the widened value (300.1f
// prints as 300.1000061035156); a non-finite float is null.
#include <optional>
#include <vector>

#include "reader/roster/live_snapshot.h"
#include "util/json.h"

namespace qm::livedoc {

Json live_snapshot_value(const reader::LiveSnapshot& snapshot);

// One builder per nested list of the document.
Json live_teams_value(const std::optional<reader::BrawlScore>& brawl_score);
Json live_modifiers_value(const std::vector<reader::LiveModifier>& modifiers);
Json live_modifier_fields_value(const std::vector<reader::ModifierField>& fields);
Json live_counters_value(const std::vector<reader::NamedValue>& values);
Json live_items_value(const std::vector<reader::LiveItem>& items);
Json live_abilities_value(const std::vector<reader::LiveAbility>& abilities);

}  // namespace qm::livedoc

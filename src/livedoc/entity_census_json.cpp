/*
 * Writes an entity census as one JSON object, appended piece by piece to the caller's string
 * without building a Json value first.
 */
#include "livedoc/entity_census_json.h"

#include "livedoc/json_text.h"

namespace qm::livedoc {
namespace {

void write(std::string& out, const reader::LiveCensus& census) {
  // The punctuation sits in the literals: the first opens the object, each later one starts with
  // its comma. Moving or adding a member means keeping that pattern.
  member(out, R"({"total_entities":)", census.total_entities);
  out.append(R"(,"class_breakdown":)");
  append_json_array(out, census.class_breakdown, [](std::string& o, const auto& entry) {
    member(o, R"({"class":)", entry.first);
    member(o, R"(,"count":)", entry.second);
    o += '}';
  });
  member(out, R"(,"has_game_rules_proxy":)", census.has_game_rules_proxy);
  member(out, R"(,"player_controller_count":)", census.player_controller_count);
  member(out, R"(,"team_count":)", census.team_count);
  member(out, R"(,"game_state_raw":)", census.game_state_raw);
  member(out, R"(,"game_state_name":)", census.game_state_name);
  out += '}';
}

}  // namespace

Result<void> entity_census_json(const reader::LiveCensus& census, std::string& out) {
  return append_document(out, "walk report", [&](std::string& o) { write(o, census); });
}

}  // namespace qm::livedoc

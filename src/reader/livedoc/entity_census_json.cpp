#include "reader/livedoc/entity_census_json.h"

#include "reader/livedoc/json_text.h"

namespace qm::livedoc {
namespace {

void write(TextSink& out, const reader::LiveCensus& census) {
  member(out, R"({"total_entities":)", census.total_entities);
  out.text(R"(,"class_breakdown":)");
  append_json_array(out, census.class_breakdown, [](TextSink& o, const auto& entry) {
    member(o, R"({"class":)", entry.first);
    member(o, R"(,"count":)", entry.second);
    o.chr('}');
  });
  member(out, R"(,"has_game_rules_proxy":)", census.has_game_rules_proxy);
  member(out, R"(,"player_controller_count":)", census.player_controller_count);
  member(out, R"(,"team_count":)", census.team_count);
  member(out, R"(,"game_state_raw":)", census.game_state_raw);
  member(out, R"(,"game_state_name":)", census.game_state_name);
  out.chr('}');
}

}  // namespace

Result<void> entity_census_json(const reader::LiveCensus& census, std::string& out) {
  const std::size_t expected = 256 + 64 * census.class_breakdown.size();
  return append_document(out, "walk report", expected, [&](TextSink& o) { write(o, census); });
}

}  // namespace qm::livedoc

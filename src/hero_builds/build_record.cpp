/*
 * Turns a HeroBuildRecord into the text of the pending record. PlayersBuildChanges walks the
 * players map, and hero_builds_record_text gathers its objects, sorts them and writes them out.
 * The walk holds iterators into the tracker's own map, so that map must not change until the text
 * is done.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "hero_builds/hero_build_tracker.h"
#include "util/json_writer.h"

namespace qm::hero_builds {
namespace {

Json timeline_json(const PlayerBuild& build) {
  Json timeline = Json::array();
  for (const auto& [build_id, clock] : build.timeline) {
    const double wide = static_cast<double>(clock);
    // A clock that is not finite becomes null, since JSON has no number for infinity or NaN.
    timeline.push_back(
        Json{{"buildId", std::to_string(build_id)}, {"clockS", std::isfinite(wide) ? Json(wide) : Json(nullptr)}});
  }
  return timeline;
}

std::int64_t slot_of(const Json& player) {
  const Json* slot = json_member(player, "slot");
  // A slot that is missing or no integer sorts behind the real ones.
  return slot && slot->is_number_integer() ? slot->get<std::int64_t>() : std::numeric_limits<std::int64_t>::max();
}

}  // namespace

std::optional<Json> PlayersBuildChanges::next() {
  while (it_ != end_) {
    // The iterator moves on before the player is looked at, so the next call resumes behind it.
    const PlayerBuild& build = (it_++)->second;
    if (build.timeline.empty()) continue;
    return Json{{"accountId", build.account_id ? Json(*build.account_id) : Json(nullptr)},
                {"slot", build.slot},
                {"team", build.team},
                {"heroId", build.hero_id},
                {"timeline", timeline_json(build)}};
  }
  return std::nullopt;
}

std::string hero_builds_record_text(const HeroBuildRecord& tracker, std::uint64_t at_ms) {
  Json players = Json::array();
  auto changes = players_build_changes(tracker);
  while (auto player = changes.next()) players.push_back(std::move(*player));
  // An unordered map has no dependable order, so the slot decides; players with equal slots stay
  // as the walk gave them.
  std::stable_sort(players.begin(), players.end(),
                   [](const Json& a, const Json& b) { return slot_of(a) < slot_of(b); });
  const Json record{{"matchId", tracker.match_id.empty() ? Json(nullptr) : Json(tracker.match_id)},
                    {"at", at_ms},
                    {"matchMode", tracker.match_mode},
                    {"players", std::move(players)}};
  std::string text;
  append_json_value(text, record);
  return text;
}

}  // namespace qm::hero_builds

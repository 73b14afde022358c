/*
 * Fills in impact scores for stored clips that have none. Each clip's saved event markers are
 * turned back into scoring facts, the scorer computes a breakdown from them, and its total and
 * JSON text go into the clip's row. The command bodies first get the shared clip store and then
 * call library functions that need nothing else from the command layer but, for the backfill, the
 * app store.
 */
#include "capture/commands/clip_rescore.h"

#include <memory>
#include <string>

#include "capture/commands/command_state.h"
#include "capture/manager.h"
#include "capture/scoring/clip_score.h"
#include "capture/store/clip_meta_backfill.h"
#include "capture/store/clip_rows.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "store/app_store.h"

namespace qm::capture {
namespace {

Result<std::uint64_t> rescore(commands::CommandContext& c, commands::NoArgs, CaptureManager& manager) {
  auto clips = TRY(command_clip_store(c, manager));
  return clip_rescore(*clips);
}

// Match modes come from the match records in app.db; without that store the
// modes are left for a later run.
Result<std::uint64_t> backfill_meta(commands::CommandContext& c, commands::NoArgs, CaptureManager& manager) {
  auto clips = TRY(command_clip_store(c, manager));
  // The local shared_ptr keeps the app store alive through the backfill; it may be null, and that
  // null is what tells the backfill to leave the modes.
  std::shared_ptr<store::AppStore> app_store = c.app().state<store::AppStore>();
  return clip_meta_backfill(*clips, app_store.get());
}

}  // namespace

ClipFacts clip_facts_from_markers(const std::vector<ClipEventMarker>& markers, std::optional<std::int64_t> hero_id) {
  ClipFacts facts;
  // A clip with no hero id is given 0.
  facts.hero_id = hero_id ? static_cast<std::uint32_t>(*hero_id) : 0;
  for (const ClipEventMarker& marker : markers) {
    const std::string& type = marker.type;
    if (type == "kill") ++facts.kills;
    else if (type == "assist") ++facts.assists;
    else if (type == "death") ++facts.deaths;
    else if (type == "ult") ++facts.ult_casts;
    else if (type == "burst") ++facts.damage_bursts;
    else if (type == "parry") ++facts.parries;
    else if (type == "rejuv") facts.rejuv_secures.push_back({});
    // Not part of the chain above, since these kinds are counted and timed. A kill at 10, a death
    // at 12 and a parry at 15 give one of each count, but event_times holds only 10 and 15.
    if (type == "kill" || type == "assist" || type == "parry") facts.event_times.push_back(marker.timestamp);
  }
  facts.midboss_fight = !facts.rejuv_secures.empty();
  return facts;
}

Result<std::uint64_t> clip_rescore(ClipStore& clips) {
  const auto candidates = TRY(clip_rows_query(clips, kClipsToRescore));
  std::uint64_t scored = 0;
  for (const ClipRecord& clip : candidates) {
    // A clip without events is left with a null score rather than given a zero one.
    if (!clip.events || clip.events->empty()) continue;
    const ScoreBreakdown breakdown = clip_score_compute(clip_facts_from_markers(*clip.events, clip.hero_id));
    std::string breakdown_text;
    score_breakdown_to_json(breakdown, breakdown_text);
    // Only while still unscored: a score written since the selection stays.
    auto changed = clips.exec("UPDATE clips SET impact_score = ?2, impact_breakdown = ?3 "
                              "WHERE id = ?1 AND impact_score IS NULL",
                              {clip.id, breakdown.total, breakdown_text});
    // An exec error and an update that matched no row both fall through here, so one bad clip does
    // not stop the rest.
    if (changed && *changed > 0) ++scored;
  }
  return scored;
}

void register_clip_upkeep_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem capture(table, commands::owners::kCaptureCommands);
  capture.command({"clip_rescore", Declared::Async, Mode::Async}, rescore);
  capture.command({"clip_backfill_meta", Declared::Async, Mode::Async}, backfill_meta);
}

}  // namespace qm::capture

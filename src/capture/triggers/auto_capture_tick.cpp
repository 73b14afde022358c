/*
 * Runs one auto-capture tick over a live snapshot and its events. The tick finishes a recording
 * whose match is gone, samples the players, checks the engine's health, handles the events, starts
 * a recording late if needed, and queues the highlights that are ready. The steps share the
 * AutoCapture state and each takes its lock briefly, copying out what it needs before it calls the
 * engine, the match finish, a recording start or the save queue. Their order matters, since later
 * steps rely on what earlier ones judged or recorded.
 */
#include "capture/triggers/auto_capture_tick.h"

#include <cmath>
#include <limits>

#include "capture/engine/engine_exchange.h"
#include "capture/triggers/highlight_clip_save.h"
#include "capture/triggers/highlight_close.h"
#include "capture/triggers/local_event.h"
#include "capture/triggers/match_finish.h"
#include "capture/triggers/recorder_stop.h"
#include "capture/triggers/recording_start.h"
#include "capture/triggers/stat_ring.h"
#include "capture/triggers/triggers_log.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "util/decimal.h"
#include "util/mode_label.h"
#include "util/steam_id.h"

namespace qm::capture {
namespace {

using reader::LivePlayer;
using reader::LiveSnapshot;

// The third hideout tick in a row ends the capture; the first two are tolerated.
constexpr std::uint32_t kHideoutTicksTolerated = 2;
constexpr std::uint64_t kHealthCheckAfterSeconds = 10;

// An id of "0" counts as no match, just like an empty one.
bool real_match_id(const std::string& id) { return !id.empty() && id != "0"; }

bool modes_valid(const LiveSnapshot& s) {
  return mode_label_is_valid(s.match_state.game_mode) && mode_label_is_valid(s.match_state.match_mode);
}

bool has_local_player(const LiveSnapshot& s) {
  return std::ranges::any_of(s.players, [](const LivePlayer& p) { return p.is_local; });
}

const LivePlayer* player_in_slot(const LiveSnapshot& s, std::optional<std::int32_t> slot) {
  if (!slot) return nullptr;
  for (const LivePlayer& p : s.players)
    if (p.slot == *slot) return &p;
  return nullptr;
}

// Without the modifiers: of the others, sampling reads only where they are.
SamplePlayer sample_player(const LivePlayer& p) {
  return {p.slot,          p.team,   p.alive,       p.pos, p.kills, p.deaths, p.assists, p.hero_damage,
          p.object_damage, p.health, p.max_health, {}};
}

SamplePlayer sample_local_player(const LivePlayer& p) {
  SamplePlayer out = sample_player(p);
  out.modifiers.reserve(p.modifiers.size());
  for (const auto& m : p.modifiers) out.modifiers.push_back(m.name);
  return out;
}

// Which rule, if any, says the recorded match is over; counts hideout ticks.
struct ContextVerdict {
  std::optional<std::string_view> lost;
  bool hideout = false;
};

// The order of the rules decides. Abandonment and a different real match end the capture at once;
// a hideout tick is one still in progress but without valid modes, and must repeat. Counts 1 and 2
// return no loss, count 3 does. A tick with valid modes or another phase sets the count back to 0,
// so brief gaps don't add up.
ContextVerdict match_context_judge(AutoCaptureState& state, const LiveSnapshot& s, bool valid) {
  const auto& ms = s.match_state;
  if (ms.game_phase == "Abandoned") return {"match abandoned"};
  if (real_match_id(ms.match_id) && valid && ms.match_id != state.match_id) return {"different match started"};
  if (ms.game_phase != "GameInProgress" || valid) {
    state.hideout_ticks = 0;
    return {};
  }
  ++state.hideout_ticks;
  if (state.hideout_ticks > kHideoutTicksTolerated) return {"hideout, debounced", true};
  return {std::nullopt, true};
}

struct MatchContext {
  bool modes_valid = false;
  bool hideout = false;  // this tick counts as a hideout tick
};

// Step 4. The modes are judged once a tick, for every step that asks.
MatchContext match_context_step(AutoCapture& capture, const LiveSnapshot& s, const store::HighlightPrefs& prefs) {
  MatchContext context;
  context.modes_valid = modes_valid(s);
  ContextVerdict verdict;
  std::string match_id;
  {
    auto lock = capture.lock();
    AutoCaptureState& state = capture.state();
    // The player's own recording is not judged. Its context keeps `hideout` false, so sampling and
    // local events go on for it.
    if (!state.recording || state.manual) return context;
    verdict = match_context_judge(state, s, context.modes_valid);
    match_id = state.match_id;
  }
  // Acted on after the block above has released the lock: the mutex is not recursive, so nothing
  // that locks the capture may run inside that block.
  if (verdict.lost) {
    log::info(kTriggersTarget, "auto-capture: match context lost ({}); ending capture for match {}", *verdict.lost,
              match_id);
    match_capture_finish(capture, prefs);
  }
  context.hideout = verdict.hideout;
  return context;
}

void samples_step(AutoCapture& capture, const LiveSnapshot& s, const LivePlayer* local,
                  const store::HighlightPrefs& prefs) {
  auto lock = capture.lock();
  AutoCaptureState& state = capture.state();
  if (!state.recording) return;
  // The hero follows the latest positive id, while the two modes below keep the first non-empty
  // value seen during the recording.
  if (local && local->hero_id > 0) state.hero_id = static_cast<std::uint32_t>(local->hero_id);
  if (!state.game_mode && !s.match_state.game_mode.empty()) state.game_mode = s.match_state.game_mode;
  if (!state.match_mode && !s.match_state.match_mode.empty()) state.match_mode = s.match_state.match_mode;
  const std::optional<double> t = capture.recording_clock_now();
  // Hero and modes are kept even before the engine has confirmed the recording, but a sample needs
  // a time on its clock and a local player.
  if (!local || !t) return;
  std::vector<SamplePlayer> players;
  players.reserve(s.players.size());
  // The list holds the local player as well, here without modifiers.
  for (const LivePlayer& p : s.players) players.push_back(sample_player(p));
  const RejuvCounts rejuv{static_cast<std::uint32_t>(s.match_state.amber_rejuv_count),
                          static_cast<std::uint32_t>(s.match_state.sapphire_rejuv_count)};
  const StatSample sample = stat_sample_take(*t, sample_local_player(*local), players, rejuv);
  stat_ring_push(state.triggers, sample, s.match_state.clock, prefs);
}

void health_check_step(AutoCapture& capture) {
  std::optional<std::uint64_t> elapsed;
  {
    auto lock = capture.lock();
    AutoCaptureState& state = capture.state();
    const std::optional<double> t = capture.recording_clock_now();
    if (!t || !state.recording || state.health_check_sent) return;
    // Whole seconds, rounded down: 9.9 gives 9 and waits, 10.4 gives 10 and sends. The clamp keeps
    // a negative time out of the unsigned conversion.
    const auto whole = static_cast<std::uint64_t>(std::max(0.0, *t));
    if (whole < kHealthCheckAfterSeconds) return;
    // Set under the lock before sending, so a later tick of the same recording doesn't send again.
    state.health_check_sent = true;
    elapsed = whole;
  }
  capture_health_check_send(capture.engine(), *elapsed);
}

bool is_local_event_kind(std::string_view kind) {
  return kind == "kill" || kind == "death" || kind == "assist" || kind == "ult" || kind == "parry";
}

void local_event_step(AutoCapture& capture, const reader::LiveEvent& event, std::int32_t slot,
                      const store::HighlightPrefs& prefs) {
  auto lock = capture.lock();
  AutoCaptureState& state = capture.state();
  // An event is placed at the moment this tick handles it, not at its own game clock, which is
  // stored beside it. Before the engine confirms there is no such moment, and the event is
  // dropped.
  const std::optional<double> t = capture.recording_clock_now();
  if (!state.recording || !t) return;
  std::optional<double> clock;
  if (event.clock) clock = static_cast<double>(*event.clock);
  state.match_events.push_back({event.kind, slot, clock, recording_offset_ms(*t)});
  local_event_arm(state.triggers, event.kind, *t, prefs);
}

void late_start_step(const std::shared_ptr<AutoCapture>& capture, const LiveSnapshot& s, bool modes_valid,
                     const store::HighlightPrefs& prefs) {
  const auto& ms = s.match_state;
  if (ms.game_phase != "GameInProgress" || !real_match_id(ms.match_id) || !modes_valid || s.spectating ||
      !has_local_player(s) || !prefs.enabled)
    return;
  {
    auto lock = capture->lock();
    const AutoCaptureState& state = capture->state();
    // A manual recording blocks the late start; otherwise recording_start_allowed decides from the
    // state, including whether this match may be tried.
    if (state.manual || !recording_start_allowed(state, ms.match_id)) return;
  }
  log::info(kTriggersTarget, "auto-capture: attached mid-match ({}); starting recording late", ms.match_id);
  recording_start_for_match(capture, prefs.enabled, prefs.recordFullMatch, ms.match_id);
}

void closing_step(AutoCapture& capture, const store::HighlightPrefs& prefs) {
  std::vector<HighlightWindow> ready;
  std::filesystem::path path;
  std::string match_id;
  std::optional<std::uint32_t> hero_id;
  std::optional<std::string> game_mode, match_mode;
  {
    auto lock = capture.lock();
    AutoCaptureState& state = capture.state();
    const std::optional<double> t = capture.recording_clock_now();
    if (!t) return;
    ready = highlight_windows_close(state.triggers, *t, state.hero_id, state.match_events, prefs.minClipImpact);
    if (ready.empty() || !state.recording_path) return;
    // Copied under the lock, because the state may be reset for another match while the saves are
    // still running.
    path = *state.recording_path;
    match_id = state.match_id;
    hero_id = state.hero_id;
    game_mode = state.game_mode;
    match_mode = state.match_mode;
  }
  for (HighlightWindow& window : ready) {
    // Each window becomes its own job holding copies of its inputs, not a reference to the
    // capture. One that can't be queued is reported and the loop goes on with the next.
    Result<void> queued =
        capture.saves()->enqueue(path, [saving = capture.reach().saving, path, window = std::move(window), match_id,
                                        hero_id, game_mode, match_mode] {
          return highlight_clip_save(saving, path, window, match_id, hero_id, game_mode, match_mode, system_clock(),
                                     RecordingGrowth::Growing);
        });
    if (!queued) auto_capture_spawn_failed(queued.error());
  }
}

}  // namespace

// A player flagged as local wins. Otherwise, unless spectating, the signed-in account is matched:
// a Steam id of the base plus 12345 belongs to account 12345. Comparing with the base first keeps
// the unsigned subtraction from wrapping.
std::optional<std::int32_t> local_slot_find(const LiveSnapshot& snapshot, std::optional<std::uint64_t> account_id) {
  for (const LivePlayer& p : snapshot.players)
    if (p.is_local) return p.slot;
  if (snapshot.spectating || !account_id) return std::nullopt;
  for (const LivePlayer& p : snapshot.players) {
    const std::optional<std::uint64_t> id = parse_unsigned_decimal(p.steam_id);
    if (id && *id > kSteamId64Base && *id - kSteamId64Base == *account_id) return p.slot;
  }
  return std::nullopt;
}

// Fractions of a millisecond are cut off: 1.2345 s gives 1234. NaN gives 0 and values out of range
// are clamped, since converting them to an integer would be undefined. The upper test uses `>=`
// because the largest 64-bit integer rounds up to 2^63 as a double, which no longer fits.
std::int64_t recording_offset_ms(double seconds) {
  const double ms = seconds * 1000;
  if (std::isnan(ms)) return 0;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  if (ms >= static_cast<double>(kMax)) return kMax;
  if (ms <= static_cast<double>(kMin)) return kMin;
  return static_cast<std::int64_t>(ms);
}

void auto_capture_tick(const std::shared_ptr<AutoCapture>& capture, const LiveSnapshot& snapshot,
                       std::span<const reader::LiveEvent> events) {
  store::AppStore* store = capture ? capture->settings() : nullptr;
  if (!store) return;
  // Read once, so that the steps below work from the same preferences even if the settings change
  // meanwhile.
  const store::HighlightPrefs prefs = store::highlight_social_prefs_get(*store).first;

  if (!prefs.enabled) {
    // The record key's recording is the player's own, not automatic capture's:
    // switching automatic capture off (or never on) leaves it running.
    recording_end_and_reset(*capture, recording_disabled_worker(*capture), ManualRecording::Leave);
    return;
  }

  const std::optional<std::int32_t> local_slot = local_slot_find(snapshot, store::current_steam_account_id(*store));
  // Judged before the events, so a lost match is finished before a `match_start` in the same tick
  // is handled.
  const MatchContext context = match_context_step(*capture, snapshot, prefs);
  const bool hideout = context.hideout;
  if (!hideout) samples_step(*capture, snapshot, player_in_slot(snapshot, local_slot), prefs);
  health_check_step(*capture);

  for (const reader::LiveEvent& event : events) {
    if (event.kind == "match_start") {
      if (context.modes_valid && !snapshot.spectating && has_local_player(snapshot))
        recording_start_for_match(capture, prefs.enabled, prefs.recordFullMatch, event.match_id);
    } else if (event.kind == "match_end") {
      // Not tied to the hideout or mode checks, so the end of a match gets through even when the
      // snapshot has already lost its modes.
      match_capture_finish(*capture, prefs);
    } else if (is_local_event_kind(event.kind) && !hideout && local_slot && event.slot == local_slot) {
      local_event_step(*capture, event, *local_slot, prefs);
    }
  }

  // Comes after the events, so a `match_start` in this tick gets the first chance to start the
  // recording.
  late_start_step(capture, snapshot, context.modes_valid, prefs);
  // Comes last, so the windows are judged with this tick's sample and local events already
  // recorded.
  closing_step(*capture, prefs);
}

}  // namespace qm::capture

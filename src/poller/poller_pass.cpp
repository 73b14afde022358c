/*
 * Carries out one poller pass and answers with the pause before the next. A detached reader is
 * attached first; failure ends the pass with a status, a null presence and a retry pause.
 * Otherwise a due schema retry runs, one live tick is read, and a read error leads to the detach
 * step instead of the per-tick steps. On success the table of steps runs over one shared view of
 * the tick, the context and the loop state, so a change an earlier step makes to the tick reaches
 * the later ones. Failure counts and back-off live in the loop state between passes.
 */
#include "poller/poller_pass.h"

#include <array>
#include <limits>

#include "diag/engine.h"
#include "diag/log_level.h"
#include "diag/timing.h"
#include "diag/vitals.h"
#include "hero_builds/hero_build_tracker.h"
#include "hero_swaps/hero_swap_tracker.h"
#include "history/manager.h"
#include "poller/account_steps.h"
#include "poller/detach.h"
#include "poller/live_steps.h"
#include "poller/match_end.h"
#include "poller/poller_log.h"
#include "poller/status_event.h"
#include "reader/live/live_tick.h"
#include "reader/livedoc/live_snapshot_value.h"
#include "reader/roster/live_snapshot.h"
#include "recorder/field_log.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "util/json.h"

namespace qm::poller {
namespace {
using namespace std::chrono_literals;

// The budgets are passed along with a measured time once the call has returned, so they interrupt
// nothing.
constexpr auto kAttachBudget = 5s;
constexpr auto kResolveBudget = 10s;
constexpr auto kTickBudget = 250ms;
// Failures 1 to 12 are followed by a 5 s pause, the 13th and later ones by 15 s, until an attach
// sets the count back to 0.
constexpr std::uint32_t kFailuresBeforeSlowRetry = 12;

// The state one per-tick step sees.
struct TickPass {
  PollerContext& context;
  LoopState& state;
  // The hero swap step lays the display heroes over the tick's document:
  // the pass's own copy from then on, while the reader keeps its own.
  reader::LiveTick& tick;
  const GameIdentity& game;
  bool game_located;  // the reader knows the game's pid and module
  bool window;        // a window holds the interface's bridge
  std::optional<std::uint64_t> reads_before;
};

// The function is a plain pointer, so a step's lambda can capture nothing: whatever it needs has
// to travel in TickPass.
struct TickStep {
  const char* name;
  void (*run)(const TickPass&);
};

// Without a window nothing is due. With one, a running match is due on each tick, other phases
// only when the roster changed; the live and walk report steps share this test so that they follow
// one rule.
bool live_document_due(const TickPass& p) {
  if (!p.window) return false;
  return p.tick.roster_changed || p.tick.roster->match_state.game_phase == kInProgressPhase;
}

void field_log_step(const TickPass& p) {
  recorder::FieldLogRecorder* recorder = p.context.field_log.get();
  if (!recorder || !recorder->active()) return;
  recorder::field_log_write(*recorder, livedoc::live_snapshot_value(*p.tick.roster));
}

// The steps after a successful read, in the order they must run: the hero
// trackers, the live document and its events come before auto-capture; the
// live report sits between presence and the party finder; the match end
// and the field log between the paste watch and the enriched analysis; the
// walk report right before the status. Each step checks its own condition;
// a feature not part of the program leaves its slot empty.
constexpr std::array<TickStep, 16> kTickSteps = {{
    {"hero swaps",
     [](const TickPass& p) {
       // Gets the roster handle itself, where the next step gets the document behind it; the steps
       // below read whatever the handle then points to.
       hero_swaps::hero_swaps_step(*p.context.hero_swaps, p.context.store.get(), *p.context.clock, p.tick.roster);
     }},
    {"hero builds",
     [](const TickPass& p) {
       hero_builds::hero_builds_step(*p.context.hero_builds, p.context.store.get(), *p.context.clock, *p.tick.roster);
     }},
    {"tick diagnostics", [](const TickPass& p) { tick_diagnostics(p.tick, p.reads_before, *p.context.reader); }},
    {"live",
     [](const TickPass& p) {
       if (live_document_due(p)) live_document_emit(p.context.events.live, *p.tick.roster);
     }},
    {"roster logs", [](const TickPass& p) { roster_logs(p.state.roster_logs, *p.tick.roster); }},
    {"live events",
     [](const TickPass& p) {
       // Needs only a window, not a changed roster: events of a tick whose document is not due
       // still go out.
       if (p.window) live_events_emit(p.context.events.live_event, p.tick);
     }},
    {"auto-capture", [](const TickPass& p) { call_slot(p.context.host.auto_capture_tick, p.tick); }},
    {"presence", [](const TickPass& p) { call_slot(p.context.host.presence_update, &p.tick); }},
    {"live report", [](const TickPass& p) { live_report_step(p.context.livepush.get(), *p.tick.roster); }},
    {"party finder", [](const TickPass& p) { call_slot(p.context.host.party_finder_notice, p.tick); }},
    {"friends and history targets",
     [](const TickPass& p) {
       if (!p.game_located) return;
       call_slot(p.context.host.friends_target, p.tick, p.game);
       history_target_step(p.context.history.get(), p.context.store.get(), *p.tick.roster, p.game);
     }},
    {"paste watch and ingest pause",
     [](const TickPass& p) {
       if (p.game_located) call_slot(p.context.host.paste_watch, p.tick, p.game);
     }},
    {"match end", [](const TickPass& p) { match_end_step(p.context, p.tick); }},
    {"field log", field_log_step},
    {"enriched analysis", [](const TickPass& p) { call_slot(p.context.host.enriched_fold, p.tick); }},
    {"walk report and status",
     [](const TickPass& p) {
       if (!live_document_due(p)) return;
       walk_report_emit(p.context.events.walk_report, p.tick.census);
       reader_status_emit(p.context.events.status, *p.context.reader);
     }},
}};

}  // namespace

std::chrono::milliseconds tick_cadence(const reader::LiveSnapshot& snapshot) {
  if (snapshot.match_state.game_phase == kInProgressPhase) return 1s;
  return snapshot.in_match ? 2s : 3s;
}

// Missing text, broken JSON, a missing key or a value of another type all give false:
// {"general":{"autoStartOnGameLaunch":"true"}} holds a string and does not open the window.
bool auto_start_on_game_launch(const std::optional<std::string>& preferences) {
  if (!preferences) return false;
  auto parsed = json_parse(*preferences);
  if (!parsed || !parsed->is_object()) return false;
  auto general = parsed->find("general");
  if (general == parsed->end() || !general->is_object()) return false;
  auto flag = general->find("autoStartOnGameLaunch");
  return flag != general->end() && flag->is_boolean() && flag->get<bool>();
}

std::chrono::milliseconds Poller::pass() {
  // Beats before any early return, so passes that fail to attach count as life too; their longest
  // pause, 15 s, equals the registered cadence.
  diag::engine_beat(std::string(kEngineName));
  const Clock& clock = *context_.clock;

  if (!context_.reader->view().attached) {
    const MonoTime start = clock.mono();
    auto attached = context_.reader->attach();
    diag::timing_span_record("try_attach", kAttachBudget, clock.mono() - start);
    if (!attached) return not_attached(attached.error());
    attach_transition();
  }

  // Its outcome does not end the pass: the tick below is read with or without a schema.
  schema_retry();

  const std::optional<std::uint64_t> reads_before = tick_reads_before(*context_.reader);
  const MonoTime start = clock.mono();
  reader::LiveTick tick = context_.reader->tick();
  diag::timing_span_record("tick_live", kTickBudget, clock.mono() - start);
  if (tick.read_error) {
    detach_step(context_, *tick.read_error);
    return kAfterDetachSleep;
  }
  return ticked(tick, reads_before);
}

std::chrono::milliseconds Poller::not_attached(const std::string& reason) {
  // A repeated reason drops to debug, so a game that stays closed logs one info line, not one per
  // try; an attach forgets the reason, and the next failure is logged at info again.
  if (state_.last_not_attached_reason == reason) {
    log::debug(kPollerTarget, "not attached: {}", reason);
  } else {
    log::info(kPollerTarget, "not attached: {}", reason);
    state_.last_not_attached_reason = reason;
  }
  reader_status_emit(context_.events.status, *context_.reader);
  call_slot(context_.host.presence_update, static_cast<const reader::LiveTick*>(nullptr));
  call_slot(context_.host.hotkey_gate, false, std::uint32_t{0});
  diag::vitals_set_attached(false);
  // Stops at the largest value: wrapping to 0 would bring back the short pause.
  if (state_.attach_failures < std::numeric_limits<std::uint32_t>::max()) ++state_.attach_failures;
  return state_.attach_failures > kFailuresBeforeSlowRetry ? 15s : 5s;
}

void Poller::attach_transition() {
  state_.last_not_attached_reason.reset();
  diag::vitals_set_attached(true);
  state_.schema_attempts = 0;
  reader_status_emit(context_.events.status, *context_.reader);

  if (context_.store && auto_start_on_game_launch(store::settings_get(*context_.store, "preferences")))
    call_slot(context_.host.window_show);

  // Should the attached reader have no pid, the gate gets false and 0, as when no game runs.
  const std::optional<std::uint32_t> pid = context_.reader->view().game.pid;
  call_slot(context_.host.hotkey_gate, pid.has_value(), pid.value_or(0));

  // With no last attempt on record, the schema_retry that follows in this same pass tries at once
  // if the schema is missing.
  state_.last_schema_attempt.reset();
  state_.schema_backoff_s = kSchemaBackoffStart;
  state_.attach_failures = 0;
}

void Poller::schema_retry() {
  const ReaderView view = context_.reader->view();
  if (!view.attached || view.schema_resolved) return;
  const Clock& clock = *context_.clock;
  const MonoTime now = clock.mono();
  // Counted from the start of the previous try, so its own run time is part of the wait: with a
  // back-off of 10 s, a try that took 4 s leaves 6 s.
  if (state_.last_schema_attempt && now - *state_.last_schema_attempt < std::chrono::seconds(state_.schema_backoff_s))
    return;

  state_.last_schema_attempt = now;
  ++state_.schema_attempts;
  const bool ok = context_.reader->resolve();
  const auto took = clock.mono() - now;
  diag::timing_span_record("resolve_schema", kResolveBudget, took);
  const auto took_ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();

  if (ok) {
    log::emit(log::Level::Info, kPollerTarget, "schema recovered after attach; resuming live reads",
              {log::F("attempt", state_.schema_attempts), log::F("took_ms", took_ms)});
    state_.schema_attempts = 0;
    context_.reader->schema_note(std::nullopt);
    reader_status_emit(context_.events.status, *context_.reader);
    state_.last_schema_attempt.reset();
    state_.schema_backoff_s = kSchemaBackoffStart;
    return;
  }
  // The cap applies before doubling, so the longest wait is twice kSchemaBackoffCap. Were the cap
  // 30, a back-off of 20 would give 40, and 40 would give 60, where it stays.
  const std::uint64_t next = 2 * std::min(state_.schema_backoff_s, kSchemaBackoffCap);
  log::emit(log::Level::Info, kPollerTarget, "schema not ready yet; backing off before the next client.dll re-scan",
            {log::F("attempt", state_.schema_attempts), log::F("took_ms", took_ms), log::F("next_retry_s", next)});
  state_.schema_backoff_s = next;
  // Attached without a schema reads nothing of the match: the status says
  // so, and when the next try comes.
  context_.reader->schema_note(fmt::format("game schema not resolved yet (attempt {}); next try in {} s",
                                           state_.schema_attempts, next));
  reader_status_emit(context_.events.status, *context_.reader);
}

std::chrono::milliseconds Poller::ticked(reader::LiveTick& tick, std::optional<std::uint64_t> reads_before) {
  // One look at the reader serves every step of the pass; a reset by
  // another thread in between shows in the next pass.
  GameIdentity game = context_.reader->view().game;
  const bool located = game.pid && game.client_base;
  game.idle = pass_idle(*tick.roster);
  // An empty slot counts as no window, which silences the live document, the live events, the walk
  // report and the status sent with it.
  const bool window = call_or(context_.host.bridge_window_exists, false);
  const TickPass pass{context_, state_, tick, game, located, window, reads_before};
  for (const TickStep& step : kTickSteps) step.run(pass);
  return tick_cadence(*tick.roster);
}

}  // namespace qm::poller

/*
 * Fills the poller's slots with callbacks into the features above it and gathers them, with event
 * senders and managed objects, into the context its thread runs on. A slot usually looks up its
 * manager at call time, forwards parts of the tick and does nothing when there is no manager. A
 * few slots instead hold an object fetched or made while the host is built, so that state has to
 * be managed beforehand.
 */
#include "app/poller_host.h"

#include "app/main_window.h"
#include "buildlab/catalog/catalog_cache.h"
#include "capture/triggers/auto_capture_tick.h"
#include "capture/triggers/recorder_stop.h"
#include "discord/manager.h"
#include "discord/poller_presence.h"
#include "enriched/pending_slot.h"
#include "enriched/writer.h"
#include "focus_gate/focus_gate.h"
#include "friends/poller_target.h"
#include "ingest/paste_watch.h"
#include "ingest/pause.h"
#include "lfg/manager.h"
#include "livepush/manager.h"
#include "platform/steam_registry.h"
#include "history/manager.h"
#include "matches/match_work_from_handle.h"
#include "matches/postmatch_inflight.h"
#include "poller/live_steps.h"
#include "poller/match_end.h"
#include "poller/poller_pass.h"
#include "poller/reader_seam.h"
#include "poller/status_event.h"
#include "recorder/field_log.h"
#include "shell/shell.h"
#include "store/app_store.h"

namespace qm::app {

poller::PollerHost poller_host_new(const shell::AppHandle& app) {
  poller::PollerHost host;
  host.bridge_window_exists = [app] { return shell::bridge_window_exists(app); };
  // The poller never waits for the window.
  host.window_show = [app] {
    (void)app.run_on_main([app] { (void)main_window_show_or_build(app); });
  };
  host.party_finder_notice = [app](const reader::LiveTick& tick) {
    if (auto manager = app.state<lfg::LfgManager>()) lfg::lfg_report_in_match(*manager, tick.roster->in_match);
  };
  // A post-game worker reads the game's memory hard; the friends scan waits.
  host.friends_target = [app](const reader::LiveTick& tick, const poller::GameIdentity& game) {
    auto manager = app.state<friends::FriendsManager>();
    // The offer below dereferences the process id, so a tick without one offers no target.
    if (!manager || !game.pid) return;
    const auto& match = tick.roster->match_state;
    friends::friends_offer_target(*manager, {*game.pid, match.game_phase, match.match_mode, matches::postmatch_inflight_any()},
                                  [] { return platform::steam_active_user(); });
  };
  host.friends_target_lost = [app] {
    if (auto manager = app.state<friends::FriendsManager>()) friends::friends_target_lost(*manager);
  };
  host.hero_lookup = [app](std::int64_t hero_id) -> std::optional<poller::HeroCard> {
    auto state = app.state<buildlab::BuildLabState>();
    auto store = app.state<store::AppStore>();
    // Build data and store are both needed; without either, or for an unknown hero, the caller
    // gets no card and has to manage without.
    if (!state || !store) return std::nullopt;
    auto hero = buildlab::buildlab_hero_lookup(*state, *store, hero_id);
    if (!hero) return std::nullopt;
    // The images start as an empty object, so a hero without any yields {} and not null.
    poller::HeroCard card{hero->name, Json::object(), hero->hideout_rich_presence};
    for (const auto& [key, value] : hero->images) card.images[key] = value;
    return card;
  };
  // Copies the lookup slot as it stands now, so `hero_lookup` has to be filled first; an empty
  // std::function copied here would throw when called.
  host.presence_update = [app, hero_lookup = host.hero_lookup](const reader::LiveTick* tick) {
    auto manager = app.state<discord::DiscordManager>();
    if (!manager) return;
    auto store = app.state<store::AppStore>();
    // A null tick means no game and must be handled before the roster is read below.
    if (tick == nullptr) return discord::presence_on_no_game(store.get(), *manager);
    std::optional<discord::PresenceHero> hero;
    const reader::LivePlayer* local = discord::local_player(*tick->roster);
    // Ids below 1 count as no hero: with 0 the lookup is skipped, and the tick is still reported
    // with an empty hero.
    if (local != nullptr && local->hero_id >= 1) {
      if (auto card = hero_lookup(local->hero_id)) hero = discord::PresenceHero{card->images, card->hideout_rich_presence};
    }
    discord::presence_on_tick(store.get(), *manager, *tick->roster, hero);
  };
  host.presence_reset = [app] {
    if (auto manager = app.state<discord::DiscordManager>()) discord::presence_reset(*manager);
  };

  host.hotkey_gate = [app](bool attached, std::uint32_t pid) {
    if (auto manager = app.state<hotkeys::HotkeyManager>())
      focus_gate::hotkey_gate_refresh_after_attach(*manager, attached, pid);
  };

  // The copy/paste watch comes first in this slot, only while the pass says
  // the player is idle (no match in progress, no post-game worker reading the
  // game) and no watch runs yet; then the rate-limit pause step, which looks
  // at the drains at most every 5 s.
  host.paste_watch = [shared = app.state<ingest::IngestShared>()](const reader::LiveTick&,
                                                                   const poller::GameIdentity& game) {
    // Fetched once as the host is built; if it was not managed by then, this slot stays idle for
    // as long as the host lives.
    if (!shared) return;
    if (game.idle && game.pid && game.client_base && !shared->paste_watch_running)
      ingest::paste_watch_tick(shared, *game.client_base, *game.pid);
    // Reached on ticks that skip the watch too, so a match in progress does not hold up the pause
    // step.
    ingest::ingest_pause_tick(*shared);
  };

  // The pending analysis of the running match; each finished record is
  // written to its analysis file on the blocking pool.
  auto writer = std::make_shared<enriched::EnrichedWriter>();
  // Fold and flush share this one slot, so a flush acts on what earlier ticks gathered. Its
  // callback owns the writer, which therefore lives as long as the slot.
  auto enriched = std::make_shared<enriched::EnrichedSlot>(
      [writer](enriched::EnrichedPending record) { enriched::enriched_write_spawn(writer, std::move(record)); });
  host.enriched_fold = [enriched](const reader::LiveTick& tick) { enriched->analyze(tick, tick.live_events); };
  host.enriched_flush = [enriched] { enriched->detach_flush(); };

  // Auto-capture is managed before the poller starts.
  auto auto_capture = app.state<capture::AutoCapture>();
  host.auto_capture_tick = [auto_capture](const reader::LiveTick& tick) {
    capture::auto_capture_tick(auto_capture, *tick.roster, tick.live_events);
  };
  host.capture_stop = [auto_capture] {
    if (auto_capture) capture::auto_capture_detach(*auto_capture);
  };
  return host;
}

poller::PostmatchWork postmatch_work_new(const shell::AppHandle& app) {
  return {matches::match_work(app), shell::EventSender(app, matches::kMatchMetadataCachedEvent)};
}

poller::PollerEvents poller_events_new(const shell::AppHandle& app) {
  // Designated initialisers have to follow the order in which PollerEvents declares its members.
  return {.status = shell::EventSender(app, poller::kStatusEvent),
          .live = shell::TextSender(app, poller::kLiveEvent),
          .live_event = shell::EventSender(app, poller::kLiveEventEvent),
          .walk_report = shell::TextSender(app, poller::kWalkReportEvent),
          .match_ended = shell::EventSender(app, poller::kMatchEndedEvent)};
}

poller::PollerContext poller_context_new(const shell::AppHandle& app, std::shared_ptr<reader::GameReader> reader) {
  poller::PollerContext context;
  context.reader = poller::shared_game_reader(std::move(reader));
  context.host = poller_host_new(app);
  context.events = poller_events_new(app);
  context.store = app.state<store::AppStore>();
  context.history = app.state<history::HistoryManager>();
  context.livepush = app.state<livepush::LivePushManager>();
  context.field_log = app.state<recorder::FieldLogRecorder>();
  context.postmatch = postmatch_work_new(app);
  auto swaps = app.state<hero_swaps::HeroSwapTracker>();
  // A tracker already managed is reused, so a later context shares its state. A new one has to be
  // managed before the move below, which leaves `swaps` empty.
  if (!swaps) {
    swaps = std::make_shared<hero_swaps::HeroSwapTracker>();
    app.manage(swaps);
  }
  context.hero_swaps = std::move(swaps);
  return context;
}

}  // namespace qm::app

/*
 * Decides on each tick whether a match report should be started, refreshed, replaced or withdrawn,
 * and sends the resulting messages from a worker thread. A tick runs in two steps: livepush_read
 * gathers preferences, account and match without the state lock, and livepush_commit applies that
 * reading under it. Messages pass through a channel to livepush_thread, which makes the requests.
 * Two values tie the sides together: the generation, which voids readings older than a settings
 * change, and the paused match id, which the worker sets and the commit obeys.
 */
#include "livepush/manager.h"

#include "backend/request.h"
#include "diag/log.h"
#include "livepush/payloads.h"
#include "store/app_store.h"
#include "store/highlight_prefs.h"
#include "store/settings.h"
#include "util/decimal.h"

namespace qm::livepush {
namespace {

constexpr std::string_view kTarget = QM_TARGET("livepush");

using Publication = LivePushManager::Publication;

// Called with the state lock held.
void queue(LivePushManager& manager, LivePushMessage message) {
  // Sending while the state lock is held keeps the messages in the same order as the state changes
  // that caused them.
  manager.sender.with([&](const Sender<LivePushMessage>& sender) { (void)sender.send(std::move(message)); });
}

// Called with the state lock held (`state` is under it), while a report is live.
void withdraw_locked(LivePushManager& manager, Publication& state, bool signed_in) {
  // Clearing last_sent is what marks the report as gone, also when no end message can be sent. The
  // two ids stay in place because the end message below still needs them.
  state.last_sent.reset();
  if (signed_in) {
    // The end message names the account that started the report, which may differ from the one
    // signed in now.
    queue(manager, {livepush_end_payload(state.match_id, state.reporter_account_id), state.match_id, true});
  } else {
    // Without the account's tokens the end message would be refused; the
    // backend lets an unrefreshed report expire by itself.
    log::debug(kTarget, "live-push: signed out, skipping withdraw for match {} (TTL covers)", state.match_id);
  }
}

bool has_local_player(const LiveSnapshot& snapshot) {
  for (const LivePlayer& p : snapshot.players)
    if (p.is_local) return true;
  return false;
}

// Gives the match id only when every condition for a report holds; any doubt reads as no match,
// which makes the commit withdraw a live report.
std::optional<std::uint64_t> active_match(const LiveSnapshot& snapshot) {
  const LiveMatchState& s = snapshot.match_state;
  if (s.game_phase != kReportedPhase) return std::nullopt;
  if (s.match_id.empty() || s.match_id == "0") return std::nullopt;
  // Both labels go into the report body as they stand, so they are checked before a report can
  // start.
  if (!mode_label_is_valid(s.game_mode) || !mode_label_is_valid(s.match_mode)) return std::nullopt;
  if (snapshot.spectating || !has_local_player(snapshot)) return std::nullopt;
  auto id = parse_unsigned_decimal(s.match_id);
  // Zero must not get through: paused_match_id uses 0 for none, so a match numbered 0 would look
  // like a refused one in livepush_commit.
  if (!id || *id == 0) return std::nullopt;
  return id;
}

}  // namespace

std::pair<std::shared_ptr<LivePushManager>, Receiver<LivePushMessage>> livepush_manager_unstarted(const Clock& clock) {
  auto manager = std::make_shared<LivePushManager>(clock);
  auto [sender, receiver] = channel<LivePushMessage>();
  manager->sender.put(std::move(sender));
  return {std::move(manager), std::move(receiver)};
}

Result<std::shared_ptr<LivePushManager>> livepush_manager_new(const Clock& clock) {
  auto [manager, receiver] = livepush_manager_unstarted(clock);
  auto served = std::make_shared<Receiver<LivePushMessage>>(std::move(receiver));
  // The stop hook is set before the thread starts, so there is no moment when a running worker
  // waits on a channel that a stop would not close.
  manager->threads.on_stop(served->closer());
  // The thread holds the receiver and the shared paused id but not the manager. The manager owns
  // the thread, so a reference back would keep both alive.
  TRY(manager->threads.start("live-push", [served, paused = manager->paused_match_id] {
    livepush_thread(std::move(*served), paused);
  }));
  return manager;
}

LivePushReading livepush_read(store::AppStore* store, const LivePushManager& manager, const LiveSnapshot& snapshot) {
  LivePushReading reading;
  // The generation has to be loaded before the preferences. If it is 4 here and livepush_apply
  // raises it to 5 after the preference was read as on, the commit sees 4 against 5 and drops the
  // reading. Loaded last, the old preference would pass under the new number.
  reading.generation = manager.generation.load();
  if (!store) return reading;
  bool wanted = store::highlight_social_prefs_get(*store).second.liveGamePush;
  auto account = store::current_steam_account_id(*store);
  reading.signed_in = account.has_value();
  // The 0 for a missing account does not reach a report, since active_match is set only when
  // someone is signed in.
  reading.account_id = account.value_or(0);
  if (wanted && reading.signed_in) reading.active_match = active_match(snapshot);
  return reading;
}

void livepush_commit(LivePushManager& manager, const LivePushReading& reading, const LiveSnapshot& snapshot) {
  manager.state.with([&](Publication& state) {
    // This is compared under the state lock, where livepush_apply also raises it, so no change can
    // slip in between the check and the update.
    if (manager.generation.load() != reading.generation) return;
    bool live = state.last_sent.has_value();
    if (!reading.active_match) {
      if (live) withdraw_locked(manager, state, reading.signed_in);
      return;
    }
    std::uint64_t match = *reading.active_match;
    if (match == manager.paused_match_id->load()) {
      // The backend refused this match: the report goes quiet without an end
      // message, which it would refuse as well.
      state.last_sent.reset();
      return;
    }
    MonoTime now = manager.clock.mono();
    if (!live) {
      state.match_id = match;
      state.reporter_account_id = reading.account_id;
      state.last_sent = now;
      queue(manager, {livepush_update(snapshot, match, reading.account_id), match, false});
      return;
    }
    if (state.match_id == match) {
      // With a report sent at 0 s, a tick at 59 s returns here and one at 60 s sends the next.
      if (now - *state.last_sent < kReportRefresh) return;
      state.last_sent = now;
      // The account that started the report keeps reporting it.
      queue(manager, {livepush_update(snapshot, match, state.reporter_account_id), match, false});
      return;
    }
    // The end message is built before the ids are overwritten, or it would name the new match.
    // Going from match 10 to match 11 queues the end of 10 and then the report of 11.
    LivePushMessage end{livepush_end_payload(state.match_id, state.reporter_account_id), state.match_id, true};
    state.match_id = match;
    state.reporter_account_id = reading.account_id;
    state.last_sent = now;
    LivePushMessage report{livepush_update(snapshot, match, reading.account_id), match, false};
    queue(manager, std::move(end));
    queue(manager, std::move(report));
  });
}

void livepush_on_tick(LivePushManager& manager, store::AppStore* store, const LiveSnapshot& snapshot) {
  livepush_commit(manager, livepush_read(store, manager, snapshot), snapshot);
}

void livepush_withdraw(LivePushManager& manager, store::AppStore* store) {
  bool signed_in = false;
  if (store) signed_in = store::current_steam_account_id(*store).has_value();
  manager.state.with([&](Publication& state) {
    if (state.last_sent) withdraw_locked(manager, state, signed_in);
  });
}

void livepush_on_tick(const shell::AppHandle& app, const LiveSnapshot& snapshot) {
  if (auto manager = app.state<LivePushManager>()) livepush_on_tick(*manager, app.state<store::AppStore>().get(), snapshot);
}

void livepush_withdraw(const shell::AppHandle& app) {
  if (auto manager = app.state<LivePushManager>()) livepush_withdraw(*manager, app.state<store::AppStore>().get());
}

void livepush_apply(LivePushManager& manager, store::AppStore* store) {
  bool signed_in = false;
  if (store) {
    // Turning the feature on publishes nothing here: the next tick does.
    if (store::highlight_social_prefs_get(*store).second.liveGamePush) return;
    signed_in = store::current_steam_account_id(*store).has_value();
  }
  manager.state.with([&](Publication& state) {
    // The bump happens even when no report is live, because a tick that read the feature as on may
    // still be waiting to commit its first report.
    manager.generation.fetch_add(1);
    if (state.last_sent) withdraw_locked(manager, state, signed_in);
  });
}

void livepush_thread(Receiver<LivePushMessage> receiver, PausedMatch paused_match_id) {
  std::uint64_t last_announced_match_id = 0;
  while (auto message = receiver.recv()) {
    // Messages queued before the refusal are dropped here, end messages included.
    if (message->match_id == paused_match_id->load()) continue;
    auto sent = backend::backend_request("POST", kLiveReportPath, message->body, true);
    if (!sent) {
      const std::string& error = sent.error();
      if (error.size() >= 8 && error.starts_with("HTTP 403")) {
        paused_match_id->store(message->match_id);
        log::info(kTarget,
                  "live-push: backend refused match {} (403; signed-in account likely not in the match), "
                  "pausing reports for this match",
                  message->match_id);
      } else {
        log::debug(kTarget, "live-push report failed: {}", error);
      }
      // A failed message is not sent again. For a report that is still live, a later refresh
      // carries the full current state.
      continue;
    }
    if (!message->ended && message->match_id != last_announced_match_id) {
      log::info(kTarget, "live-push: reporting match {} to Quillmarsh live games", message->match_id);
      last_announced_match_id = message->match_id;
    }
  }
}

}  // namespace qm::livepush

/*
 * Serves presence updates and status requests one at a time on one thread, so DiscordWorkerState
 * needs no lock. An update first settles the match start, then connects if that is allowed, and is
 * written only when its activity differs from the last one sent. A failed write drops the
 * connection, and a later update may open a new one once kConnectInterval has passed since the
 * last attempt.
 */
#include "discord/worker.h"

#include <unistd.h>

#include <cmath>
#include <limits>

#include "diag/log.h"
#include "util/json.h"
#include "util/json_depth.h"
#include "util/product_hosts.h"
#include "util/utf8.h"

namespace qm::discord {

namespace {

constexpr std::string_view kTarget = QM_TARGET("discord");

// Truncated toward zero; not a number is 0, beyond the range saturates.
std::int64_t clock_seconds(float secs) {
  if (std::isnan(secs)) return 0;
  double value = std::trunc(static_cast<double>(secs));
  // Casting a double beyond the range of int64 is undefined, so the cut is made at 9.2e18, a
  // little below the limit of about 9.22e18.
  if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

void drop_connection(DiscordWorkerState& state) { state.client.reset(); }

// The caller must make sure that state.client is set, since it is dereferenced without a test.
Result<void> send_command(DiscordWorkerState& state, const PresenceActivity* activity) {
  std::string payload = set_activity_payload(static_cast<std::int64_t>(::getpid()), activity, uuid_v4());
  return state.client->write_frame(1, payload);
}

void clear_activity(DiscordWorkerState& state) {
  // With no activity remembered there is nothing to clear, so repeated updates with presence off
  // write nothing.
  if (!state.last_activity) return;
  if (state.client) {
    if (auto sent = send_command(state, nullptr); !sent) {
      log::debug(kTarget, "discord clear_activity failed: {}", sent.error());
      drop_connection(state);
    }
  }
  // Forgotten even when the write failed or no client was there, so the next activity counts as
  // changed and is sent.
  state.last_activity.reset();
}

Result<platform::DiscordIpcConnection> handshake() {
  // Taken before the connection is opened, so time spent opening and writing shortens the wait for
  // the answer.
  const auto deadline = std::chrono::steady_clock::now() + kHandshakeTimeout;
  auto connection = TRY(platform::discord_ipc_open(kHandshakeTimeout));
  TRY(connection.write_frame(0, handshake_payload(kDiscordAppId)));
  auto answer = TRY(connection.read_frame(deadline));
  if (!utf8_valid(answer.payload)) return Err("the handshake answer is not UTF-8");
  if (auto parsed = json_parse_untrusted(answer.payload); !parsed) return Errf("the handshake answer is not JSON: {}", parsed.error());
  return connection;
}

}  // namespace

void match_start_update(DiscordWorkerState& state, const PresenceInput& input, const Clock& clock) {
  if (input.game_phase != "GameInProgress") {
    state.match_start.reset();
    state.start_from_clock = false;
    return;
  }
  auto now = static_cast<std::int64_t>(clock.unix_ms() / 1000);
  std::int64_t clock_secs = clock_seconds(input.clock_secs);
  if (!state.match_start) {
    // At 1000 seconds a clock of 90.7 gives a start of 910. Without a clock the start is now, and
    // the first clock seen later corrects it once; after that it stays put, because a moving start
    // would make each activity look new.
    bool usable = input.has_clock && !(input.clock_secs < 0);
    state.match_start = now - (usable ? clock_secs : 0);
    state.start_from_clock = input.has_clock;
  } else if (!state.start_from_clock && input.has_clock) {
    state.match_start = now - clock_secs;
    state.start_from_clock = true;
  }
}

bool discord_connect(DiscordWorkerState& state, const Clock& clock) {
  if (state.client) return true;
  MonoTime now = clock.mono();
  if (state.last_connect_attempt && now - *state.last_connect_attempt < kConnectInterval) return false;
  // Noted before the handshake, so failed attempts count too: after one at 100 seconds the next is
  // allowed from 115.
  state.last_connect_attempt = now;
  auto connection = handshake();
  if (!connection) {
    log::debug(kTarget, "discord connect failed: {}", connection.error());
    return false;
  }
  state.client = std::move(*connection);
  return true;
}

void discord_set_activity(DiscordWorkerState& state, const PresenceUpdate& update, const Clock& clock) {
  // Runs before the preferences are looked at, so the start is right when presence is switched on
  // in the middle of a match.
  match_start_update(state, update.input, clock);
  state.enabled = update.rich_presence;
  if (state.enabled) (void)discord_connect(state, clock);
  if (!state.enabled || (update.only_when_in_game && !update.game_running)) {
    clear_activity(state);
    return;
  }
  PresenceActivity activity = activity_build(update, state.match_start);
  if (state.last_activity && *state.last_activity == activity) return;
  if (!discord_connect(state, clock)) return;
  if (auto sent = send_command(state, &activity); !sent) {
    log::debug(kTarget, "discord set_activity failed: {}", sent.error());
    drop_connection(state);
    return;
  }
  // Remembered only after a successful write; otherwise the comparison above would hold back an
  // activity that was not sent.
  state.last_activity = std::move(activity);
}

void discord_worker(Receiver<DiscordMsg> messages, const Clock& clock) {
  DiscordWorkerState state;
  while (auto message = messages.recv()) {
    if (auto* update = std::get_if<PresenceUpdate>(&*message)) {
      discord_set_activity(state, *update, clock);
    } else if (auto* status = std::get_if<StatusRequest>(&*message)) {
      (void)status->reply.send(DiscordStatus{state.client.has_value(), state.enabled});
    }
  }
}

}  // namespace qm::discord

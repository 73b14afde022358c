/*
 * Shows a tick to the log and the interface. Diagnostics take two calls around the read:
 * tick_reads_before gives a count that tick_diagnostics compares with a later one. The roster
 * lines depend on memory the caller keeps between passes, while the two documents share one path
 * that writes a text and sends it only if the writing succeeded.
 */
#include "poller/live_steps.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include <fmt/format.h>

#include "diag/log_level.h"
#include "poller/poller_log.h"
#include "reader/live/live_event.h"
#include "reader/live/live_tick.h"
#include "reader/livedoc/entity_census_json.h"
#include "reader/livedoc/live_records.h"
#include "reader/livedoc/live_snapshot_json.h"
#include "reader/roster/live_snapshot.h"
#include "util/text.h"

namespace qm::poller {
namespace {

constexpr std::size_t kDocumentReserve = 128;

// The Steam ids the roster shows, sorted by bytes and joined with ",".
std::pair<std::size_t, std::string> humans_of(const reader::LiveSnapshot& snapshot) {
  // The views borrow from the snapshot. Sorting makes the text independent of roster order, so
  // players who only change places do not cause a new log line.
  std::vector<std::string_view> ids;
  for (const reader::LivePlayer& player : snapshot.players)
    if (!player.steam_id.empty()) ids.push_back(player.steam_id);
  std::sort(ids.begin(), ids.end());
  return {ids.size(), fmt::format("{}", fmt::join(ids, ","))};
}

bool in_hideout(const reader::MatchState& state) {
  return state.game_phase == "GameInProgress" && match_mode_unset(state.match_mode);
}

// A document written once, as the text the page receives.
template <typename Write>
void send_written(const shell::TextSender& send, Write write) {
  std::string text;
  text.reserve(kDocumentReserve);
  // A failed write may leave partial text behind; returning here keeps it from the page.
  if (!write(text)) return;
  send(text);
}

}  // namespace

bool match_mode_unset(std::string_view match_mode) {
  // "None" is unset, while " none" with its leading space counts as a real mode.
  const std::string mode = to_lower_ascii(match_mode);
  return mode.empty() || mode == "invalid" || mode == "none";
}

std::optional<std::uint64_t> tick_reads_before(PollerReader& reader) {
  if (diag::log_level_override_check() < log::Level::Debug) return std::nullopt;
  return reader.read_calls();
}

void tick_diagnostics(const reader::LiveTick& tick, std::optional<std::uint64_t> reads_before, PollerReader& reader) {
  // The level is tested again because it may have changed since the first count was taken.
  if (reads_before && diag::current_log_level() >= log::Level::Debug) {
    const std::uint64_t after = reader.read_calls();
    // Unsigned, so a count that went down must not be subtracted: 100 then 130 gives 30, but 100
    // then 40 gives 0 instead of a huge number.
    const std::uint64_t rpm = after > *reads_before ? after - *reads_before : 0;
    log::emit(log::Level::Debug, kPollerTarget, "tick read syscalls",
              {log::F("rpm", rpm), log::F("entities", tick.census.total_entities)});
  }
  for (const std::string& note : tick.state_notes) log::info(kPollerTarget, "event: {}", note);
  for (const std::string& note : tick.modifier_notes) log::debug(kPollerTarget, "event: {}", note);
}

void roster_logs(RosterLogMemory& memory, const reader::LiveSnapshot& snapshot) {
  const reader::MatchState& state = snapshot.match_state;
  const auto [human_count, humans] = humans_of(snapshot);
  if (in_hideout(state)) {
    // None differs from an empty text, so entering the hideout is logged even with no ids on the
    // roster.
    if (memory.hideout_party != humans) {
      memory.hideout_party = humans;
      log::info(kPollerTarget, "hideout party: {} human(s) surfaced [{}]", human_count, humans);
    }
  } else {
    // Forgotten outside the hideout, so the same party is logged again on its return.
    memory.hideout_party.reset();
  }

  // The player count is left out: a change among players without a Steam id logs nothing by
  // itself.
  std::string signature = fmt::format("{}|{}|{}|{}", state.game_phase, state.game_mode, state.match_mode, humans);
  if (memory.roster_signature != signature) {
    memory.roster_signature = std::move(signature);
    log::info(kPollerTarget, "live roster: phase={} mode={}/{} players={} humans=[{}]", state.game_phase,
              state.game_mode, state.match_mode, snapshot.players.size(), humans);
  }
}

void live_document_emit(const shell::TextSender& live, const reader::LiveSnapshot& snapshot) {
  // A refused document is said once, until one goes out again.
  static std::atomic<bool> refusing{false};
  send_written(live, [&](std::string& text) {
    // The exchange returns the earlier flag, so of fail, fail, success, fail only the first and
    // the last warn.
    auto written = livedoc::live_snapshot_json(snapshot, text);
    if (written) refusing = false;
    else if (!refusing.exchange(true)) log::warn(kPollerTarget, "live document not sent: {}", written.error());
    return written.has_value();
  });
}

void live_events_emit(const shell::EventSender<reader::LiveEvent>& live_event, const reader::LiveTick& tick) {
  for (const reader::LiveEvent& event : tick.live_events) live_event(event);
}

void walk_report_emit(const shell::TextSender& walk_report, const reader::LiveCensus& census) {
  send_written(walk_report, [&](std::string& text) { return livedoc::entity_census_json(census, text).has_value(); });
}

}  // namespace qm::poller

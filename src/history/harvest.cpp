/*
 * Takes one harvest attempt from a worker tick to stored rows. history_harvest first turns away
 * calls that come too early or have nothing to look for, then takes the scan gate, opens the game
 * and resolves the row vtable, which both the look at a known array and the sweep need. A known
 * array that grew is read on from its old end; without one, sweep judges the arrays found in
 * memory by whose matches they list and hands the accepted one to read_array. HarvestState carries
 * the array, the rejected addresses and the timers from one attempt to the next.
 */
#include "history/harvest.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "history/attribution.h"
#include "history/duration_text.h"
#include "history/log_target.h"
#include "history/manager.h"
#include "matches/in_game_row.h"
#include "reader/core/reader_scans.h"
#include "reader/history/history_row_reader.h"
#include "reader/memory_scans/scan_gate.h"
#include "store/app_store.h"
#include "store/history_queries.h"
#include "store/settings.h"
#include "util/decimal.h"

namespace qm::history {
namespace {

using reader::kHistoryRowsMax;
using SlotRow = std::pair<std::uint32_t, InGameHistoryRow>;

std::string hex(std::uint64_t address) { return fmt::format("{:#x}", address); }

std::chrono::steady_clock::duration since(std::chrono::steady_clock::time_point start) {
  return std::chrono::steady_clock::now() - start;
}

// One attempt's view of the game, the scan gate and the database. The gate
// guard and the process handle go on every way out of the attempt.
struct Attempt {
  const HistoryWork& work;
  HarvestState& state;
  const Clock& clock;
  store::AppStore& store;
  std::uint32_t pid;
  std::uint64_t client_base;
  std::uint32_t account;
  std::string_view build_id;
  MonoTime now;
  std::optional<reader::ScanGuard> gate;
  // Must be filled before resolve_vtable, sweep or read_array run: stored_vtable and decode_slot
  // dereference it without a check.
  std::optional<reader::HistoryRowReader> game;
  std::uint64_t vtable = 0;

  // Lets the gate go before the attempt ends, once the last read of game memory is done, so the
  // database work that follows does not hold it.
  void leave_gate() {
    if (gate) gate->release();
  }
};

// An incomplete history is Backfill whether the page is open or not; page_open decides only once
// the history is complete.
HarvestMode mode_now(store::AppStore& store, std::uint32_t account, bool page_open) {
  if (!history_complete_get(store, account)) return HarvestMode::Backfill;
  return page_open ? HarvestMode::Assisted : HarvestMode::Dormant;
}

// The ids are indexed by the array's slots, so the state's copy and the manager's have to go
// together with the array.
void forget_known_array(Attempt& attempt) {
  attempt.state.known_array.reset();
  attempt.state.row_ids.clear();
  if (const auto& manager = attempt.work.manager) manager->set_row_ids(std::nullopt);
}

// Dormant lets a single attempt through, at least 60 s after the first tick: refused at 59 s,
// passed at 60 s, then refused until a Refresh or Reset clears last_dormant_check_at. The other
// modes pass at most once every 3 s. A pass is recorded even if sweep_wanted then finds nothing to
// do.
bool throttle_passes(HarvestState& state, HarvestMode mode, MonoTime now) {
  if (mode == HarvestMode::Dormant) {
    if (!state.first_tick_at || state.last_dormant_check_at || now - *state.first_tick_at < kDormantCheckAfter)
      return false;
    state.last_dormant_check_at = now;
  } else if (state.last_attempt_at && now - *state.last_attempt_at < kAttemptInterval) {
    return false;
  }
  state.last_attempt_at = now;
  return true;
}

// Whether anything is left to do without a known array.
bool sweep_wanted(HarvestState& state, MonoTime now) {
  if (state.known_array) return true;
  if (state.next_sweep_at && state.page_open && now >= *state.next_sweep_at) {
    state.sweep_due = true;
    state.next_sweep_at.reset();
  }
  if (!state.sweep_due) return false;
  // A request within 5 s of the last sweep that found nothing usable is dropped, not postponed.
  // The timed sweeps are 20 s apart, so they clear this on their own.
  if (state.last_sweep_at && now - *state.last_sweep_at < kEmptySweepQuiet) {
    state.sweep_due = false;
    return false;
  }
  return true;
}

// The setting holds an offset into client.dll, because the module's base can differ between runs:
// with base 0x180000000, "4096" gives 0x180001000. Text that is no number, 0, or an offset past
// the image counts as not stored, which makes resolve_vtable search again.
std::optional<std::uint64_t> stored_vtable(Attempt& attempt) {
  auto text = store::settings_get(attempt.store, history_vtable_key(attempt.build_id));
  if (!text) return std::nullopt;
  auto offset = parse_unsigned_decimal(*text);
  if (!offset || *offset == 0 || *offset >= attempt.game->client_image_size()) return std::nullopt;
  return attempt.client_base + *offset;
}

// Tries the cheapest source first: the copy in the state, then the setting, then a search of the
// game's memory. Only the search writes the setting; both of the later sources fill the state's
// copy.
bool resolve_vtable(Attempt& attempt) {
  HarvestState& state = attempt.state;
  if (state.cached_build == attempt.build_id) {
    attempt.vtable = state.cached_vtable;
    return true;
  }
  std::optional<std::uint64_t> vtable = stored_vtable(attempt);
  if (!vtable) {
    const auto start = std::chrono::steady_clock::now();
    vtable = attempt.game->row_vtable_find();
    if (!vtable) {
      log::warn(kHistoryTarget, "history: row-class RTTI not found in client.dll (build {})", attempt.build_id);
      // With no known array, sweep_wanted now turns the next calls away, so a failed search is not
      // repeated every 3 s but waits for the next request for a sweep.
      state.sweep_due = false;
      return false;
    }
    const std::uint64_t offset = *vtable - attempt.client_base;
    log::info(kHistoryTarget, "history: resolved row vtable {} (rva {}) for build {} in {}", hex(*vtable), hex(offset),
              attempt.build_id, duration_text(since(start)));
    // "unknown" names no particular build, so an offset stored under it could later be applied to
    // a different one.
    if (attempt.build_id != "unknown")
      (void)store::settings_set(attempt.store, history_vtable_key(attempt.build_id), std::to_string(offset));
  }
  state.cached_build = std::string(attempt.build_id);
  state.cached_vtable = *vtable;
  attempt.vtable = *vtable;
  return true;
}

// Sampling and the full read both come through here; a slot that gives no row is skipped by either
// and does not end the read.
std::optional<InGameHistoryRow> decode_slot(Attempt& attempt, std::uint64_t base, std::uint32_t slot) {
  return matches::in_game_row_from_json(attempt.game->row_json(base, slot, kHistoryRowMessage), attempt.account);
}

std::vector<InGameHistoryRow> sample_rows(Attempt& attempt, const reader::HistoryRowArray& array) {
  // Spreads the sample over the whole array: 400 rows give step 10 and slots 0, 10 to 390. Below
  // 40 rows the division gives 0, and the lower bound of 1 makes the loop take every slot instead
  // of slot 0 forty times.
  const std::uint32_t step = std::max<std::uint32_t>(array.rows / kSampleRows, 1);
  std::vector<InGameHistoryRow> sample;
  for (std::uint32_t slot = 0, taken = 0; slot < array.rows && taken < kSampleRows; slot += step, ++taken) {
    if (auto row = decode_slot(attempt, array.start, slot)) sample.push_back(std::move(*row));
  }
  return sample;
}

// Covers from up to but not including to. The slot number travels with its row because undecoded
// slots leave gaps, and read_array must still put each match id at its own slot.
std::vector<SlotRow> history_rows_decode(Attempt& attempt, std::uint64_t base, std::uint32_t from, std::uint32_t to) {
  std::vector<SlotRow> rows;
  for (std::uint32_t slot = from; slot < to; ++slot) {
    if (auto row = decode_slot(attempt, base, slot)) rows.emplace_back(slot, std::move(*row));
  }
  return rows;
}

// Records the length seen; true when this harvest found the history read
// to its end: the same short last page twice in a row for one account.
bool completion_check(Attempt& attempt, std::uint32_t rows) {
  // Taken before the next line overwrites it; the comparison below needs the count of the harvest
  // before this one.
  const std::optional<LastCount> previous = attempt.state.last_count;
  attempt.state.last_count = LastCount{attempt.account, rows};
  if (history_complete_get(attempt.store, attempt.account)) return false;
  // A full last page may have another behind it, so only a short one counts as the end. 137 rows
  // leave 37 on the last page, and a second look at 137 completes the history; 150 rows never do.
  if (rows == 0 || rows % kHistoryPageRows == 0) return false;
  if (!previous || previous->account_id != attempt.account || previous->rows != rows) return false;
  log::info(kHistoryTarget, "history: account {}: history complete at {} rows (last fetch {})", attempt.account, rows,
            rows % kHistoryPageRows);
  (void)store::settings_set(attempt.store, history_complete_key(attempt.account), "1");
  return true;
}

void emit_progress(Attempt& attempt, HarvestMode mode) {
  history_progress_emit(attempt.work.manager.get(), attempt.work.progress_event, attempt.state.last_emitted, attempt.store, attempt.account, mode,
                        attempt.state.awaiting_evidence);
}

// Reads the array from where the known copy of it ended, stores the rows
// and reports.
void read_array(Attempt& attempt, std::uint64_t base, std::uint32_t rows, bool from_sweep) {
  HarvestState& state = attempt.state;
  if (from_sweep) state.awaiting_evidence = false;
  // The slot to resume from. A known array of 100 rows that now has 150 is read from slot 100;
  // another base, or fewer rows than before, means a different array, which is read from slot 0.
  const std::uint32_t previous =
      state.known_array && state.known_array->base == base && state.known_array->rows <= rows ? state.known_array->rows
                                                                                               : 0;
  const std::vector<SlotRow> decoded =
      history_rows_decode(attempt, base, previous, std::min(rows, kHistoryRowsMax));
  // The decoding above was the last read of game memory in this attempt; the rest works on the
  // decoded copies.
  attempt.leave_gate();

  std::vector<InGameHistoryRow> fresh;
  fresh.reserve(decoded.size());
  for (const auto& [slot, row] : decoded) fresh.push_back(row);
  // An array read from slot 0 comes from a sweep that has already judged it by a sample. Rows
  // added later have not been judged, so they are checked here, before any of them reaches the
  // database.
  if (previous != 0) {
    const AttributionVerdict verdict = history_attribute_rows(fresh, history_known_matches(attempt.store, attempt.account));
    // Only a clear NotOurs drops the array. An undecided verdict lets the new rows in, since the
    // array itself was accepted earlier.
    if (verdict.verdict == Verdict::NotOurs) {
      log::warn(kHistoryTarget, "history: rows appended to the array at {} are not account {}'s ({}); array dropped",
                hex(base), attempt.account, verdict.reason);
      state.rejected_arrays.push_back(base);
      forget_known_array(attempt);
      return;
    }
  }

  state.known_array = KnownArray{base, rows};
  state.next_sweep_at.reset();
  // A read from slot 0 replaces the ids of the former array; a resumed read keeps them and only
  // appends. New slots start as 0, and those that did not decode stay that way.
  if (previous == 0) state.row_ids.clear();
  if (state.row_ids.size() < rows) state.row_ids.resize(rows, 0);
  for (const auto& [slot, row] : decoded) state.row_ids[slot] = row.match_id;
  if (const auto& manager = attempt.work.manager) manager->set_row_ids(HistoryRowIds{attempt.account, state.row_ids});

  const std::uint32_t added = store::in_game_history_upsert_rows(attempt.store, fresh);
  if (added > 0 || previous == 0) {
    log::info(kHistoryTarget, "history: account {}: array {} rows, decoded {} (from {}), {} new, canon total {}",
              attempt.account, rows, decoded.size(), previous, added,
              store::in_game_history_count(attempt.store, attempt.account));
  }
  (void)completion_check(attempt, rows);
  (void)store::settings_set(attempt.store, history_total_key(attempt.account), std::to_string(rows));
  // The ids are taken as newest first, as history_progress_compute takes them too, so the last one
  // is the oldest match.
  const std::vector<std::uint64_t> ids = store::in_game_history_match_ids(attempt.store, attempt.account);
  if (!ids.empty())
    (void)store::settings_set(attempt.store, history_oldest_key(attempt.account), std::to_string(ids.back()));
  (void)store::settings_set(attempt.store, history_last_harvest_key(attempt.account),
                            std::to_string(attempt.clock.unix_ms()));
  // The mode is worked out afresh because completion_check may just have ended the Backfill this
  // attempt began in.
  emit_progress(attempt, mode_now(attempt.store, attempt.account, state.page_open));
}

// Ends a fruitless sweep. last_sweep_at starts the 5 s quiet time, and a timed retry is set only
// while the page is open; otherwise the next sweep has to be requested.
void no_usable_array(Attempt& attempt, HarvestMode mode, std::size_t resident,
                     std::chrono::steady_clock::time_point started) {
  HarvestState& state = attempt.state;
  state.last_sweep_at = attempt.now;
  if (state.page_open) {
    state.next_sweep_at = attempt.now + kPageOpenSweepEvery;
    log::info(kHistoryTarget, "history: no usable row array ({} resident, {}); page open, next sweep in {}", resident,
              duration_text(since(started)), duration_text(kPageOpenSweepEvery));
  } else {
    log::info(kHistoryTarget,
              "history: no usable row array ({} resident, {}); next sweep on page open, Refresh or re-attach", resident,
              duration_text(since(started)));
  }
  emit_progress(attempt, mode);
}

void log_not_ours(const Attempt& attempt, const reader::HistoryRowArray& array, std::string_view reason) {
  log::info(kHistoryTarget, "history: row array at {} ({} rows) is not account {}'s ({}); skipped", hex(array.start),
            array.rows, attempt.account, reason);
}

// The sweep and the judgement of what it found.
void sweep(Attempt& attempt, HarvestMode mode) {
  HarvestState& state = attempt.state;
  if (!state.sweep_due) return;
  // Cleared before the scan, so one request pays for one sweep even when the region enumeration
  // fails.
  state.sweep_due = false;
  const auto started = std::chrono::steady_clock::now();
  auto found = reader::region_scan_history(attempt.pid, attempt.vtable);
  if (!found) {
    log::debug(kHistoryTarget, "history: region enumeration failed: {}", found.error());
    return;
  }
  const std::size_t resident = found->size();
  std::vector<reader::HistoryRowArray> candidates;
  for (const reader::HistoryRowArray& array : *found) {
    // Arrays once judged NotOurs are recognised by their start address and are neither sampled nor
    // judged again until a Reset empties the list.
    if (std::find(state.rejected_arrays.begin(), state.rejected_arrays.end(), array.start) == state.rejected_arrays.end())
      candidates.push_back(array);
  }
  if (candidates.empty()) return no_usable_array(attempt, mode, resident, started);

  KnownMatches known = history_known_matches(attempt.store, attempt.account);
  std::vector<std::pair<reader::HistoryRowArray, std::vector<InGameHistoryRow>>> undecided;
  for (const reader::HistoryRowArray& array : candidates) {
    std::vector<InGameHistoryRow> sample = sample_rows(attempt, array);
    const AttributionVerdict verdict = history_attribute_rows(sample, known);
    if (verdict.verdict == Verdict::Ours) {
      log::info(kHistoryTarget, "history: located row array at {} ({} rows) in {}: ours ({})", hex(array.start),
                array.rows, duration_text(since(started)), verdict.reason);
      return read_array(attempt, array.start, array.rows, true);
    }
    if (verdict.verdict == Verdict::NotOurs) {
      log_not_ours(attempt, array, verdict.reason);
      state.rejected_arrays.push_back(array.start);
      continue;
    }
    // The sample is kept so that the second judgement can use it without reading the game's memory
    // again.
    undecided.emplace_back(array, std::move(sample));
  }
  if (undecided.empty()) return no_usable_array(attempt, mode, resident, started);

  // Fetched only when the matches recorded here left at least one array undecided. The anchors
  // widen the known matches, and the same samples are then judged against them.
  if (auto anchors = history_bootstrap_fetch(state.bootstrap, attempt.account, attempt.clock)) {
    for (const auto& [match_id, score] : *anchors) known.played.emplace(match_id, score);
  }
  for (const auto& [array, sample] : undecided) {
    const AttributionVerdict verdict = history_attribute_rows(sample, known);
    if (verdict.verdict == Verdict::Ours) {
      log::info(kHistoryTarget, "history: located row array at {} ({} rows): ours ({})", hex(array.start), array.rows,
                verdict.reason);
      return read_array(attempt, array.start, array.rows, true);
    }
    if (verdict.verdict == Verdict::NotOurs) {
      log_not_ours(attempt, array, verdict.reason);
      state.rejected_arrays.push_back(array.start);
      continue;
    }
    log::info(kHistoryTarget,
              "history: row array at {} ({} rows) cannot be attributed to account {} yet (no match recorded for the "
              "account, nothing on Quillmarsh or the deadlock-api); skipped until one is played with the app running",
              hex(array.start), array.rows, attempt.account);
    // The array is not added to rejected_arrays, so a later sweep can judge it again once there is
    // more evidence. The flag stays set until a sweep finds an array that is ours, or a Reset.
    state.awaiting_evidence = true;
  }
  no_usable_array(attempt, mode, resident, started);
}

}  // namespace

void history_harvest(const HistoryWork& work, HarvestState& state, const Clock& clock, std::uint32_t pid,
                     std::uint64_t client_base, std::uint32_t account, std::string_view build_id) {
  store::AppStore* store = work.store.get();
  if (!store) return;
  Attempt attempt{work, state, clock, *store, pid, client_base, account, build_id, clock.mono()};
  const HarvestMode mode = mode_now(*store, account, state.page_open);
  // The throttle comes before sweep_wanted because it is what limits how often a known array is
  // looked at: with one, sweep_wanted always agrees.
  if (!throttle_passes(state, mode, attempt.now)) return;
  if (!sweep_wanted(state, attempt.now)) return;

  attempt.gate = reader::scan_gate().try_enter_background(kHistoryScanName);
  if (!attempt.gate) {
    // A busy gate does not use up the 3 s interval, so a Backfill or Assisted harvest can try
    // again on the next harvest tick.
    state.last_attempt_at.reset();
    return;
  }
  // Asked of the reader only for an attempt that goes ahead: most calls end
  // at the throttle above.
  auto opened = reader::HistoryRowReader::open(pid, client_base, reader::scan_memory_or_unattached(work.scans_now));
  if (!opened) {
    log::debug(kHistoryTarget, "history: open pid {} failed: {}", pid, opened.error());
    return;
  }
  attempt.game.emplace(std::move(*opened));
  if (!resolve_vtable(attempt)) return;

  if (state.known_array) {
    const reader::HistoryArrayLook look =
        attempt.game->array_look(state.known_array->base, state.known_array->rows, attempt.vtable);
    switch (look.now) {
      case reader::HistoryArrayLook::Now::Gone:
        // The game has dropped or moved the array, so the switch falls out into sweep below and
        // the same attempt looks for the new one.
        state.sweep_due = true;
        forget_known_array(attempt);
        break;
      case reader::HistoryArrayLook::Now::Grown:
        return read_array(attempt, state.known_array->base, look.rows, false);
      case reader::HistoryArrayLook::Now::Unchanged:
        attempt.leave_gate();
        // An unchanged length is the usual second sighting: read_array recorded 137 rows, this
        // look sees 137 again, and the history is complete. The mode from the start of the attempt
        // is then out of date, so it is chosen anew without Backfill.
        if (completion_check(attempt, state.known_array->rows))
          emit_progress(attempt, state.page_open ? HarvestMode::Assisted : HarvestMode::Dormant);
        return;
    }
  }
  sweep(attempt, mode);
}

}  // namespace qm::history

/*
 * Builds the progress of an account from its settings and stored match ids, and sends it when it
 * has changed. The harvest writes the settings under the keys made here, and
 * history_progress_compute reads them back, so both sides must use the same key functions.
 * history_progress_emit compares the result with the caller's last_emitted, which keeps repeated
 * harvests without news from sending events.
 */
#include "history/progress.h"

#include <fmt/format.h>

#include "shell_interface/event_sender.h"
#include "history/manager.h"
#include "store/app_store.h"
#include "store/history_queries.h"
#include "store/settings.h"
#include "util/decimal.h"

namespace qm::history {
namespace {

std::uint32_t setting_u32(store::AppStore& store, const std::string& key) {
  auto text = store::settings_get(store, key);
  if (!text) return 0;
  auto number = parse_unsigned_decimal(*text);
  // The range is checked before the cast, which would otherwise turn a stored 4294967297 into 1.
  if (!number || *number > UINT32_MAX) return 0;
  return static_cast<std::uint32_t>(*number);
}

// The time as the harvest stores it (std::to_string of the milliseconds);
// anything else reads as never.
std::int64_t setting_i64(store::AppStore& store, const std::string& key) {
  auto text = store::settings_get(store, key);
  if (!text) return 0;
  return parse_signed_decimal(*text).value_or(0);
}

}  // namespace

std::string_view harvest_mode_text(HarvestMode mode) {
  switch (mode) {
    case HarvestMode::Backfill: return "backfill";
    case HarvestMode::Assisted: return "assisted";
    case HarvestMode::Dormant: return "dormant";
  }
  // Reached only by a value outside the enum; each named mode returns above.
  return "backfill";
}

std::string history_complete_key(std::uint32_t account) { return fmt::format("history_complete_{}", account); }
std::string history_total_key(std::uint32_t account) { return fmt::format("history_total_{}", account); }
std::string history_oldest_key(std::uint32_t account) { return fmt::format("history_oldest_{}", account); }
std::string history_last_harvest_key(std::uint32_t account) { return fmt::format("history_last_harvest_{}", account); }
std::string history_vtable_key(std::string_view build_id) { return fmt::format("history_vtable_{}", build_id); }

bool history_complete_get(store::AppStore& store, std::uint32_t account) {
  return store::settings_get(store, history_complete_key(account)) == "1";
}

HistoryProgress history_progress_compute(store::AppStore& store, std::uint32_t account, HarvestMode mode,
                                         bool awaiting_evidence) {
  HistoryProgress progress;
  progress.account_id = std::to_string(account);
  progress.total = setting_u32(store, history_total_key(account));
  // The list is taken as newest first. With no ids, newest and oldest stay empty and are written
  // as null.
  const std::vector<std::uint64_t> ids = store::in_game_history_match_ids(store, account);
  if (!ids.empty()) {
    progress.newest = std::to_string(ids.front());
    progress.oldest = std::to_string(ids.back());
  }
  progress.complete = history_complete_get(store, account);
  progress.mode = harvest_mode_text(mode);
  progress.last_harvest_at = setting_i64(store, history_last_harvest_key(account));
  // In 64 bits: the largest total would wrap the rounding up to 0 pages.
  progress.pages_loaded =
      static_cast<std::uint32_t>((std::uint64_t{progress.total} + kHistoryPageRows - 1) / kHistoryPageRows);
  // 137 rows make 3 pages with 37 on the last; 100 make 2 pages, and the remainder of 0 stands for
  // a full page of 50. With no rows both numbers stay 0.
  if (progress.total > 0) {
    const std::uint32_t rest = progress.total % kHistoryPageRows;
    progress.last_fetch_rows = rest == 0 ? kHistoryPageRows : rest;
  }
  progress.awaiting_evidence = awaiting_evidence;
  return progress;
}

const record::Codec& codec_for(record::Tag<HistoryProgress>) {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid.
  static const record::RecordCodec codec("HistoryProgress", history_progress_fields<HistoryProgress>());
  return codec;
}

void history_progress_emit(HistoryManager* manager, const shell::EventSender<HistoryProgress>& progress_event,
                           HistoryProgress& last_emitted, store::AppStore& store, std::uint32_t account, HarvestMode mode,
                           bool awaiting_evidence) {
  HistoryProgress progress = history_progress_compute(store, account, mode, awaiting_evidence);
  // Set before the comparison on purpose: a Reset clears the manager's flag but not last_emitted,
  // so an equal progress afterwards would otherwise return with the flag still false.
  if (manager) manager->awaiting_evidence = awaiting_evidence;
  if (progress == last_emitted) return;
  last_emitted = progress;
  if (manager) manager->set_last_progress(progress);
  progress_event(progress);
}

}  // namespace qm::history

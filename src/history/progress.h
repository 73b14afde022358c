#pragma once
// How far the harvest of the game's own match history has come for one
// account, as the ingestion page shows it and the event `history_progress`
// carries it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/event.h"
#include "util/record_table.h"

namespace qm::store {
class AppStore;
}
namespace qm::shell {
template <typename Payload>
class EventSender;
}

namespace qm::history {

inline constexpr std::uint32_t kHistoryPageRows = 50;

// "backfill" until the history is complete, then "assisted" while the
// ingestion page is open and "dormant" while it is closed.
enum class HarvestMode { Backfill, Assisted, Dormant };
std::string_view harvest_mode_text(HarvestMode mode);

struct HistoryProgress {
  std::string account_id;
  std::uint32_t total = 0;
  std::optional<std::string> newest;
  std::optional<std::string> oldest;
  bool complete = false;
  std::uint32_t pages_loaded = 0;
  std::uint32_t last_fetch_rows = 0;
  std::string mode;
  std::int64_t last_harvest_at = 0;  // ms since 1970
  bool awaiting_evidence = false;

  friend bool operator==(const HistoryProgress&, const HistoryProgress&) = default;
};

inline constexpr Event<HistoryProgress> kHistoryProgressEvent{"history_progress"};

// The fields of the progress in the order the page reads them, newest and
// oldest written null while unknown, for the progress itself and for a
// record `R` that carries them first (the ingestion page's progress).
template <typename R>
std::vector<record::Field> history_progress_fields() {
  using P = HistoryProgress;
  return {
      record::inherited<R, &P::account_id>("accountId"),
      record::inherited<R, &P::total>("total"),
      record::inherited<R, &P::newest>("newest", record::Absent::null),
      record::inherited<R, &P::oldest>("oldest", record::Absent::null),
      record::inherited<R, &P::complete>("complete"),
      record::inherited<R, &P::pages_loaded>("pagesLoaded"),
      record::inherited<R, &P::last_fetch_rows>("lastFetchRows"),
      record::inherited<R, &P::mode>("mode"),
      record::inherited<R, &P::last_harvest_at>("lastHarvestAt"),
      record::inherited<R, &P::awaiting_evidence>("awaitingEvidence"),
  };
}

const record::Codec& codec_for(record::Tag<HistoryProgress>);

// The settings keys of an account's harvest (and of a build's row vtable).
std::string history_complete_key(std::uint32_t account);
std::string history_total_key(std::uint32_t account);
std::string history_oldest_key(std::uint32_t account);
std::string history_last_harvest_key(std::uint32_t account);
std::string history_vtable_key(std::string_view build_id);

// Complete only when the setting holds exactly "1".
bool history_complete_get(store::AppStore& store, std::uint32_t account);

// Never fails: unreadable settings or ids give 0, null or false.
HistoryProgress history_progress_compute(store::AppStore& store, std::uint32_t account, HarvestMode mode,
                                         bool awaiting_evidence);

}  // namespace qm::history

namespace qm::history {

struct HistoryManager;

// Computes the progress with `awaiting_evidence`, mirrors that flag into the
// manager, and when anything differs from `last_emitted` keeps the new one
// there and in the manager and sends `history_progress`.
void history_progress_emit(HistoryManager* manager, const shell::EventSender<HistoryProgress>& progress_event,
                           HistoryProgress& last_emitted, store::AppStore& store, std::uint32_t account, HarvestMode mode,
                           bool awaiting_evidence);

}  // namespace qm::history

// history_scan_ingest: a gatekeeper in front of the history discovery pass.
// It declines while the game is not attached, before the first live read,
// during a match, while post-game work runs, and within 300 s of the last
// scan it started unless forced.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "matches/match_work_from_handle.h"
#include "matches/ondemand_commands.h"
#include "matches/postmatch_inflight.h"
#include "reader/core/game_target.h"
#include "reader/reader.h"
#include "util/record_table.h"

namespace qm::matches {
namespace {

using commands::CommandContext;
using commands::Declared;
using commands::Mode;

constexpr std::chrono::seconds kRecentScanWindow{300};

// When the last scan started here. It only moves forward, forced scans and
// scans the pass itself then declines included, and is never cleared.
class LastHistoryScan {
 public:
  // Records `now` as the start of a scan and returns true, unless a scan
  // started less than the window ago and the call is not forced. One hold
  // of the lock for both, so two calls at once start one scan.
  bool start_unless_recent(bool force, MonoTime now) {
    std::lock_guard lock(mutex_);
    if (!force && started_ &&
        std::chrono::duration_cast<std::chrono::seconds>(now - *started_) < kRecentScanWindow)
      return false;
    started_ = now;
    return true;
  }

 private:
  std::mutex mutex_;
  std::optional<MonoTime> started_;
};

// What one hold of the reader lock tells the gate.
struct ReaderView {
  std::optional<reader::GameTarget> target;
  bool has_snapshot = false;
  bool in_match = false;
};

ReaderView reader_view(reader::GameReader& game_reader) {
  ReaderView view;
  const auto game = reader::attached_game_get(game_reader);
  if (!game) return view;
  view.target = game->target;
  view.has_snapshot = game->roster != nullptr;
  view.in_match = reader::roster_shows_match_in_progress(game->roster.get());
  return view;
}

// A forced scan ignores the recency rule, nothing else.
struct ScanArgs {
  std::optional<bool> force;
};

const record::Codec& codec_for(record::Tag<ScanArgs>) {
  static const record::RecordCodec codec("HistoryScanArgs", {record::defaulted<&ScanArgs::force>("force")});
  return codec;
}

HistoryScanReply skipped_reply(std::string reason) { return HistoryScanReply{.skipped = std::move(reason)}; }

}  // namespace

void declare_history_scan_command(commands::Subsystem& ondemand, const SharedJobs& jobs) {
  auto last_history_scan = std::make_shared<LastHistoryScan>();
  // What the discovery pass did, or why it did not run.
  ondemand.command({"history_scan_ingest", Declared::Async, Mode::Network},
                   [jobs, last_history_scan](CommandContext& c, const ScanArgs& args,
                                             reader::GameReader& game_reader) -> Result<HistoryScanReply> {
                     const bool force = args.force.value_or(false);
                     const ReaderView view = reader_view(game_reader);
                     if (!view.target) return skipped_reply("not attached");
                     if (!view.has_snapshot) return skipped_reply("no live snapshot yet");
                     if (view.in_match) return skipped_reply("in a match");
                     if (matches::postmatch_inflight_any()) return skipped_reply("post-game enrichment in progress");
                     if (!last_history_scan->start_unless_recent(force, jobs->clock->mono()))
                       return skipped_reply("scanned recently");
                     return jobs->history_scan(match_work(c.app()), view.target->client_base, view.target->pid);
                   });
}

}  // namespace qm::matches

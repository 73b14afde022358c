#pragma once
// Managed state of the in-game history harvest: the channel to the
// "history" worker and what the worker shares with the ingestion page's
// commands: the last progress it sent, the match ids of the row array it
// knows, whether the page is open and whether it waits for evidence.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "shell_interface/app_handle.h"
#include "history/progress.h"
#include "util/json.h"
#include "util/worker_channel.h"

namespace qm::history {

struct HistoryMsg {
  // The poller, on its ticks while attached and an account is known;
  // `harvest` only outside a match with no post-game work in flight.
  struct Tick {
    std::string build_id;  // "unknown" when the reader has none
    std::uint64_t client_base = 0;
    std::uint32_t pid = 0;
    std::uint32_t account_id = 0;
    bool harvest = false;
  };
  // The ingestion page opened or closed (the window's close to the tray
  // closes it too).
  struct PageActive {
    bool open = false;
  };
  // A backend sync wants a fresh sweep.
  struct Refresh {};
  // The game went away.
  struct Reset {};

  using Kind = std::variant<Tick, PageActive, Refresh, Reset>;
  Kind kind;

  HistoryMsg(Tick tick) : kind(std::move(tick)) {}
  HistoryMsg(PageActive page) : kind(page) {}
  HistoryMsg(Refresh refresh) : kind(refresh) {}
  HistoryMsg(Reset reset) : kind(reset) {}
};

// The match ids of every slot of the known row array (0 for a slot that did
// not decode), for the account they were read for.
struct HistoryRowIds {
  std::uint32_t account_id = 0;
  std::vector<std::uint64_t> match_ids;
};

// Its threads are the "history" worker's and the three sweeps'.
struct HistoryManager : WorkerChannel<HistoryMsg> {
  HistoryManager() : WorkerChannel("history") {}

  std::atomic<bool> page_open{false};
  // The worker's `awaiting_evidence` at its last progress emission.
  std::atomic<bool> awaiting_evidence{false};

  std::optional<HistoryProgress> last_progress() const;
  void set_last_progress(HistoryProgress progress);
  std::optional<HistoryRowIds> row_ids() const;
  void set_row_ids(std::optional<HistoryRowIds> ids);

 private:
  mutable std::mutex progress_mutex_;
  std::optional<HistoryProgress> last_progress_;
  mutable std::mutex row_ids_mutex_;
  std::optional<HistoryRowIds> row_ids_;
};

inline std::shared_ptr<HistoryManager> history_manager_new() { return worker_channel_new<HistoryManager>(); }

// Tells the worker its page is gone: the main window went to the tray.
void history_main_window_hidden(HistoryManager& manager);

}  // namespace qm::history

/*
 * Shares the worker's last progress and row ids with other threads, each under its own mutex. The
 * getters return copies made under the lock, so callers use them without holding it. Hiding the
 * window clears the shared page flag at once and tells the worker by message.
 */
#include "history/manager.h"


namespace qm::history {

std::optional<HistoryProgress> HistoryManager::last_progress() const {
  std::lock_guard lock(progress_mutex_);
  return last_progress_;
}

void HistoryManager::set_last_progress(HistoryProgress progress) {
  std::lock_guard lock(progress_mutex_);
  last_progress_ = std::move(progress);
}

std::optional<HistoryRowIds> HistoryManager::row_ids() const {
  std::lock_guard lock(row_ids_mutex_);
  return row_ids_;
}

void HistoryManager::set_row_ids(std::optional<HistoryRowIds> ids) {
  std::lock_guard lock(row_ids_mutex_);
  row_ids_ = std::move(ids);
}

void history_main_window_hidden(HistoryManager& manager) {
  // The history page went with the window: the harvest is no longer assisted.
  manager.page_open = false;
  (void)manager.commands.send(HistoryMsg::PageActive{false});
}

}  // namespace qm::history

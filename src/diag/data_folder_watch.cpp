/*
 * Keeps the first data-folder problem of the run and passes it to a listener. report() and
 * on_problem() may come in either order and from different threads: the mutex decides which is
 * first, and the later call finds what the earlier one left, so the listener hears the problem
 * once.
 */
#include "diag/data_folder_watch.h"

#include "diag/diag_state.h"
#include "diag/log.h"
#include "util/record_table.h"

namespace qm::diag {
namespace {
constexpr std::string_view kTarget = QM_TARGET("diag");
}  // namespace

Json DataFolderProblem::to_json() const { return Json{{"folder", folder}, {"reason", reason}}; }

const record::Codec& codec_for(record::Tag<DataFolderProblem>) {
  static const record::RecordCodec codec("DataFolderProblem", {
                                                                  record::required<&DataFolderProblem::folder>("folder"),
                                                                  record::required<&DataFolderProblem::reason>("reason"),
                                                              });
  return codec;
}

bool DataFolderWatch::report(DataFolderProblem problem) {
  Listener listener;
  {
    std::lock_guard lock(mutex_);
    if (problem_) return false;
    problem_ = problem;
    // Taken out under the lock but called after its release, so the listener can call problem()
    // without deadlocking on the mutex.
    listener = std::move(listener_);
  }
  log::emit(log::Level::Error, kTarget, "the data folder cannot be written; what this session changes may not be kept",
            {log::F("folder", problem.folder), log::F("reason", problem.reason)});
  if (listener) listener(problem);
  return true;
}

std::optional<DataFolderProblem> DataFolderWatch::problem() const {
  std::lock_guard lock(mutex_);
  return problem_;
}

void DataFolderWatch::on_problem(Listener listener) {
  std::optional<DataFolderProblem> known;
  {
    std::lock_guard lock(mutex_);
    if (!problem_) {
      // Another listener set before any problem is known replaces this one.
      listener_ = std::move(listener);
      return;
    }
    known = problem_;
  }
  if (listener) listener(*known);
}

DataFolderWatch& data_folder_watch() { return diag_state().data_folder; }

}  // namespace qm::diag

#pragma once
// Whether this run can keep what it writes. A full disk or a folder the
// program may not write to shows up in many places at once (the session
// log, app.db, the ledger); the user hears of it once, with the first
// reason found: an ERROR line, a ledger row where one can be written, and a
// state the interface shows through the system check.
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "util/json.h"
#include "util/record_codec.h"

namespace qm::diag {

struct DataFolderProblem {
  std::string folder;
  std::string reason;

  // {"folder": ..., "reason": ...}
  Json to_json() const;
};
const record::Codec& codec_for(record::Tag<DataFolderProblem>);

class DataFolderWatch {
 public:
  using Listener = std::function<void(const DataFolderProblem&)>;

  // Keeps the first problem of the run and says so with one ERROR line;
  // later reports change nothing. True for the first.
  bool report(DataFolderProblem problem);
  std::optional<DataFolderProblem> problem() const;
  // `listener` hears the problem once: at once when one is already known,
  // else when the first one comes.
  void on_problem(Listener listener);

 private:
  mutable std::mutex mutex_;
  std::optional<DataFolderProblem> problem_;
  Listener listener_;
};

// The watch of this run (part of the diagnostics state).
DataFolderWatch& data_folder_watch();

}  // namespace qm::diag

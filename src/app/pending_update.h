#pragma once
// At the first start after an update was installed: did it take effect?
// The marker the install left in `pending_update` is consumed, the outcome
// goes to the lifecycle ledger, and after a success the staged installers
// are removed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "store/app_store.h"
#include "util/json.h"

namespace qm::app {

inline constexpr std::uint64_t kPendingUpdateWindowMs = 2'592'000'000ULL;  // 30 days
inline constexpr const char* kUpdateHint = "see logs/install-history.log and the newest install-*-failed.log";

// One ledger record of subject kind "update".
struct UpdateOutcome {
  std::string subject_id;  // the target version
  std::string stage;       // "applied" or "failed"
  bool ok = false;
  Json detail;
};

// What a marker text says, judged at `now_ms` against the running version;
// nothing when it is not reported (malformed, no target, too old).
std::optional<UpdateOutcome> pending_update_evaluate(const std::string& marker, std::uint64_t now_ms,
                                                     const std::string& running_version);

using UpdateRecorder = std::function<void(const UpdateOutcome&)>;

// Reads and clears the marker, records the outcome through `record`, and
// removes the `updates` staging folder after a successful update.
void pending_update_report(store::AppStore& store, const UpdateRecorder& record);

}  // namespace qm::app

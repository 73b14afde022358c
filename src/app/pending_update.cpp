/*
 * Judges an update marker by comparing the version it aimed for with the one now running.
 * Reporting reads the stored marker, blanks it, has it evaluated and passes any outcome to the
 * recorder; the evaluation touches neither store nor clock, so its answer depends on its arguments
 * alone.
 */
#include "app/pending_update.h"

#include "diag/diag_init.h"
#include "updater/facility/staging.h"
#include "util/time.h"

namespace qm::app {

std::optional<UpdateOutcome> pending_update_evaluate(const std::string& marker, std::uint64_t now_ms,
                                                     const std::string& running_version) {
  auto parsed = json_parse(marker);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& object = *parsed;
  auto target = json_string(object, "target");
  if (!target) return std::nullopt;
  // Without a usable time the age is the current time itself: too old.
  auto ts = json_int(object, "ts");
  std::uint64_t started = ts && *ts >= 0 ? static_cast<std::uint64_t>(*ts) : 0;
  // A start time ahead of the clock gives age 0 instead of wrapping round: now 1000 with ts 5000
  // still counts as fresh.
  std::uint64_t age = now_ms > started ? now_ms - started : 0;
  if (age > kPendingUpdateWindowMs) return std::nullopt;

  const Json* from_member = json_member(object, "from");
  Json from = from_member ? *from_member : Json(nullptr);
  UpdateOutcome outcome;
  outcome.subject_id = *target;
  if (*target == running_version) {
    outcome.stage = "applied";
    outcome.ok = true;
    outcome.detail = Json{{"from", from}, {"to", *target}};
  } else {
    outcome.stage = "failed";
    outcome.ok = false;
    outcome.detail = Json{{"from", from}, {"expected", *target}, {"running", running_version}, {"hint", kUpdateHint}};
  }
  return outcome;
}

void pending_update_report(store::AppStore& store, const UpdateRecorder& record) {
  auto marker = store::settings_get(store, "pending_update");
  if (!marker || marker->empty()) return;
  // Consumed whatever follows, so a marker that cannot be read is never
  // retried.
  (void)store::settings_set(store, "pending_update", "");
  auto outcome = pending_update_evaluate(*marker, unix_ms_now(), diag::kAppVersion);
  if (!outcome) return;
  // An empty recorder skips only the record; staged files still go after a success and are kept
  // here after a failure.
  if (record) record(*outcome);
  if (outcome->ok) updater::staging_dir_remove();
}

}  // namespace qm::app

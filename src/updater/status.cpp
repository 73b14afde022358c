/*
 * Builds status values and holds the table that maps their fields to JSON keys.
 */
#include "updater/status.h"

#include "util/record_table.h"

namespace qm::updater {

UpdateStatus update_status_initial(std::string current_version) {
  return update_status_with_state(std::move(current_version), "idle");
}

UpdateStatus update_status_with_state(std::string current_version, std::string state) {
  // Fields not set here keep their defaults: a new "checking" status has `apply` "install" and no
  // version, notes, downloaded, total or error, so those five keys are written as null.
  UpdateStatus status;
  status.state = std::move(state);
  status.current_version = std::move(current_version);
  return status;
}

// Built once, on the first call, and kept until the program ends, so the returned reference stays
// valid. The rows stand in the key order the interface is promised, and a new field needs its own
// row to be written.
const record::Codec& codec_for(record::Tag<UpdateStatus>) {
  static const record::RecordCodec codec("UpdateStatus",
                                         {
                                             record::required<&UpdateStatus::state>("state"),
                                             record::required<&UpdateStatus::apply>("apply"),
                                             record::required<&UpdateStatus::current_version>("currentVersion"),
                                             record::required<&UpdateStatus::version>("version"),
                                             record::required<&UpdateStatus::notes>("notes"),
                                             record::required<&UpdateStatus::downloaded>("downloaded"),
                                             record::required<&UpdateStatus::total>("total"),
                                             record::required<&UpdateStatus::error>("error"),
                                         },
                                         {.absent = record::Absent::null});
  return codec;
}

std::string update_status_text(const UpdateStatus& status) { return record::interface_text(status); }

}  // namespace qm::updater

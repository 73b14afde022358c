#include "updater/status.h"

#include "util/json_optional.h"

namespace qm::updater {

UpdateStatus update_status_initial(std::string current_version) {
  return update_status_with_state(std::move(current_version), "idle");
}

UpdateStatus update_status_with_state(std::string current_version, std::string state) {
  UpdateStatus status;
  status.state = std::move(state);
  status.current_version = std::move(current_version);
  return status;
}

Json update_status_json(const UpdateStatus& status) {
  Json out = Json::object();
  out["state"] = status.state;
  out["apply"] = status.apply;
  out["currentVersion"] = status.current_version;
  out["version"] = json_or_null(status.version);
  out["notes"] = json_or_null(status.notes);
  out["downloaded"] = json_or_null(status.downloaded);
  out["total"] = json_or_null(status.total);
  out["error"] = json_or_null(status.error);
  return out;
}

std::string update_status_text(const UpdateStatus& status) { return json_dump(update_status_json(status)); }

}  // namespace qm::updater

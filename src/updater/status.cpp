#include "updater/status.h"

namespace qm::updater {
namespace {

template <typename T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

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
  out["version"] = or_null(status.version);
  out["notes"] = or_null(status.notes);
  out["downloaded"] = or_null(status.downloaded);
  out["total"] = or_null(status.total);
  out["error"] = or_null(status.error);
  return out;
}

std::string update_status_text(const UpdateStatus& status) { return json_dump(update_status_json(status)); }

}  // namespace qm::updater

#include "matches/match_status.h"

namespace qm::matches {

Json match_status_payload(std::string_view match_id, std::string_view status, std::optional<std::string_view> stage) {
  Json payload = Json::object();
  payload["match_id"] = match_id;
  payload["status"] = status;
  if (stage) payload["stage"] = *stage;
  return payload;
}

void match_status_emit(const shell::AppHandle& app, std::string_view match_id, std::string_view status,
                       std::optional<std::string_view> stage) {
  app.emit(kMatchStatusEvent, match_status_payload(match_id, status, stage));
}

std::string match_record_status_text(const Json& record) {
  return json_string(record, "status").value_or("played");
}

}  // namespace qm::matches

#pragma once
// The event `match_status`: tells every window, and the application's own
// listeners, that a match record changed. Its payload is
// {"match_id", "status"[, "stage"]} in this order; `stage` only names a
// stage flag that was just raised. A failure to send is ignored.
#include <optional>
#include <string>
#include <string_view>

#include "handle/app_handle.h"
#include "util/json.h"

namespace qm::matches {

inline constexpr std::string_view kMatchStatusEvent = "match_status";

Json match_status_payload(std::string_view match_id, std::string_view status,
                          std::optional<std::string_view> stage = std::nullopt);

void match_status_emit(const shell::AppHandle& app, std::string_view match_id, std::string_view status,
                       std::optional<std::string_view> stage = std::nullopt);

// The record's `status` when it is a text, else "played".
std::string match_record_status_text(const Json& record);

}  // namespace qm::matches

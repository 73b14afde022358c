#pragma once
// The event `match_status`: tells every window, and the application's own
// listeners, that a match record changed. Its payload is
// {"match_id", "status"[, "stage"]} in this order; `stage` only names a
// stage flag that was just raised. A failure to send is ignored.
#include <optional>
#include <string>
#include <string_view>

#include "shell_interface/event_sender.h"
#include "util/event.h"
#include "util/json.h"
#include "util/record_codec.h"

namespace qm::matches {

struct MatchStatusChange {
  std::string match_id;
  std::string status;
  std::optional<std::string> stage;
};

const record::Codec& codec_for(record::Tag<MatchStatusChange>);

inline constexpr Event<MatchStatusChange> kMatchStatusEvent{"match_status"};

void match_status_emit(const shell::EventSender<MatchStatusChange>& send, std::string_view match_id,
                       std::string_view status, std::optional<std::string_view> stage = std::nullopt);

// The record's `status` when it is a text, else "played".
std::string match_record_status_text(const Json& record);

}  // namespace qm::matches

#pragma once
// The party finder's state as the "lfg-ws" worker keeps it, how each
// message of the service changes it, and the `lfg` document built from it.
// The party and application documents are the service's own JSON, kept and
// passed on as they come; only the members named here are read.
#include <cstdint>
#include <string>

#include "util/event.h"
#include "util/json.h"
#include "wsclient/link_retry.h"

namespace qm::lfg {

struct LfgState {
  Json my_party = nullptr;
  Json joined_party = nullptr;
  Json pending_applications = Json::array();
  Json my_applications = Json::object();
  Json accepted_party_code = nullptr;
  Json parties = Json::array();
  Json error = nullptr;
  std::string connection_status = "disconnected";
  ws::LinkRetry retry;
  std::int64_t total_party_count = 0;
  std::int64_t current_page = 0;
};

// The `lfg` event's document: ten members in a fixed order, then the
// connection's retry members (`connectionError`, `nextAttemptAt`).
inline constexpr Event<Json> kLfgEvent{"lfg"};
Json lfg_state_payload(const LfgState& state);

// Applies one parsed message of the service. Unknown types and members of
// unexpected types change nothing they are not meant to; nothing is
// rejected as a whole.
void lfg_handle_message(LfgState& state, const Json& message);

// The message's "partyId", null when it has none.
Json lfg_message_party_id(const Json& message);

}  // namespace qm::lfg

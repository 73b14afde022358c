#pragma once
// The party finder's state as the "lfg-ws" worker keeps it, how each
// message of the service changes it, and the `lfg` document built from it.
// The party and application documents are the service's own JSON, kept and
// passed on as they come; only the members named here are read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/event.h"
#include "util/json.h"
#include "util/record_codec.h"
#include "util/record_json_kinds.h"
#include "util/record_text_map.h"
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
// connection's retry members. The parties and applications are the
// service's objects as they came (one that is no object is left out, as
// the page could show none); its code and error are its values, whatever
// their kind.
struct LfgDocument {
  std::string connection_status;
  std::optional<record::JsonObject> my_party;
  std::optional<record::JsonObject> joined_party;
  std::vector<record::JsonObject> pending_applications;
  // The player's own applications, by party id.
  record::TextMap<record::JsonObject> my_applications;
  Json accepted_party_code;
  std::vector<record::JsonObject> parties;
  std::int64_t total_party_count = 0;
  std::int64_t current_page = 0;
  Json error;
  // Why the last connect failed and when the next try is due (ms).
  std::optional<std::string> connection_error;
  std::optional<std::uint64_t> next_attempt_at;
};
const record::Codec& codec_for(record::Tag<LfgDocument>);

inline constexpr Event<LfgDocument> kLfgEvent{"lfg"};
LfgDocument lfg_document(const LfgState& state);

// Applies one parsed message of the service. Unknown types and members of
// unexpected types change nothing they are not meant to; nothing is
// rejected as a whole.
void lfg_handle_message(LfgState& state, const Json& message);

// The message's "partyId", null when it has none.
Json lfg_message_party_id(const Json& message);

}  // namespace qm::lfg

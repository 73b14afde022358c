/*
 * Applies the service's messages to an LfgState and builds from that state the document the page
 * receives. lfg_handle_message picks a step by the message's type text; the steps change the state
 * and emit nothing, so a caller that wants the page to see the result passes the state to
 * lfg_document afterwards. The parties and applications stay raw JSON, so their shape is tested
 * where they are used: a step checks for an object or a list before editing one, and lfg_document
 * drops what is no object. Parties are matched by their partyId, own applications by a text form
 * of it.
 */
#include "lfg/state.h"

#include <limits>
#include <optional>

#include "diag/log.h"
#include "util/json_equal.h"
#include "util/record_table.h"

namespace qm::lfg {
namespace {

constexpr std::string_view kTarget = QM_TARGET("lfg");

// The "partyId" member of an object, nothing otherwise.
const Json* party_id_of(const Json& value) { return json_member(value, "partyId"); }

// Both absent, or both present and equal.
bool party_ids_match(const Json* a, const Json* b) {
  // A null pointer stands for a missing id, so only two present ids are compared by value; one
  // present and one missing never match. A partyId that is there with the value null counts as
  // present.
  if (!a || !b) return !a && !b;
  return json_equal(*a, *b);
}

// Returns a copy, so the result can stay in the state after the message is gone. A missing member
// and one that holds null look the same to the caller.
Json copy_or_null(const Json& message, std::string_view key) {
  const Json* member = json_member(message, key);
  return member ? *member : Json(nullptr);
}

// The objects of a list, in its order; nothing when it is no list.
std::vector<record::JsonObject> objects_of(const Json& list) {
  std::vector<record::JsonObject> objects;
  if (!list.is_array()) return objects;
  // Elements of any other kind are skipped: [{"partyId":1}, 5, {"partyId":2}] gives two objects,
  // in that order.
  for (const Json& element : list)
    if (element.is_object()) objects.push_back({element});
  return objects;
}

// Replaces the member in place, or appends it.
void set_member(Json& object, std::string_view key, Json value) { object[std::string(key)] = std::move(value); }

// The key of `my_applications` for a message: a text partyId as it is,
// anything else as its compact JSON without surrounding quotes (a missing
// one reads as null).
std::string party_key(const Json& message) {
  Json id = lfg_message_party_id(message);
  // The text "12" and the integer 12 both end as the key 12, so it does not matter which of the
  // two kinds a message uses for the same party.
  if (id.is_string()) return id.get<std::string>();
  std::string text = json_dump(id);
  std::size_t first = text.find_first_not_of('"');
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of('"');
  return text.substr(first, last - first + 1);
}

// The narrower key of a submitted application: a text, or an integer that
// fits 64 signed bits.
std::optional<std::string> submitted_key(const Json& message) {
  const Json* id = party_id_of(message);
  // Unlike party_key, a missing id gives no key at all, so on_application_submitted adds no record
  // for it. For an integer such as 12 both functions give "12", which lets a later acceptance or
  // rejection find the record made at submission.
  if (!id) return std::nullopt;
  if (id->is_string()) return id->get<std::string>();
  if (auto n = json_int(message, "partyId")) return std::to_string(*n);
  return std::nullopt;
}

std::int64_t int_or_zero(const Json& message, std::string_view key) { return json_int(message, key).value_or(0); }

// Updates the record of an own application with `members`.
void update_application(LfgState& state, const Json& message, std::initializer_list<std::pair<const char*, Json>> members) {
  if (!state.my_applications.is_object()) return;
  std::string key = party_key(message);
  auto found = state.my_applications.find(key);
  // The record is copied, merged and written back, so members not named in `members` survive:
  // {"status":"PENDING","applicationId":5} keeps its applicationId when an acceptance sets the
  // status and adds partyCode. An unknown key starts from an empty object, so a verdict gets a
  // record even when no submission was seen. A stored value that is no object goes back unchanged.
  Json record = found != state.my_applications.end() ? *found : Json::object();
  if (record.is_object())
    for (const auto& [name, value] : members) set_member(record, name, value);
  state.my_applications[key] = std::move(record);
}

void on_my_party(LfgState& state, const Json& message) {
  const Json* party = json_member(message, "party");
  if (!party || party->is_null()) {
    state.my_party = nullptr;
    return;
  }
  state.my_party = *party;
  // The count arrives beside the party, not in it, and is folded in so that it travels with
  // my_party: {"party":{"partyId":7},"pendingApplicationCount":2} is kept as
  // {"partyId":7,"pendingApplicationCount":2}. on_new_application counts on from there.
  if (state.my_party.is_object()) {
    const Json* count = json_member(message, "pendingApplicationCount");
    set_member(state.my_party, "pendingApplicationCount", count ? *count : Json(0));
  }
}

void on_party_updated(LfgState& state, const Json& message) {
  const Json* party = json_member(message, "party");
  if (!party) return;
  // Points into the message, not into the state, so it stays valid while the parties it is
  // compared with are overwritten below.
  const Json* id = party_id_of(*party);
  if (party_ids_match(party_id_of(state.my_party), id)) state.my_party = *party;
  if (party_ids_match(party_id_of(state.joined_party), id)) state.joined_party = *party;
  // Each entry with this id is replaced where it stands, repeats included, so the list keeps its
  // order and length.
  if (state.parties.is_array())
    for (Json& element : state.parties)
      if (party_ids_match(party_id_of(element), id)) element = *party;
}

void on_party_closed(LfgState& state, const Json& message) {
  const Json* id = party_id_of(message);
  if (party_ids_match(party_id_of(state.my_party), id)) {
    state.my_party = nullptr;
    // These are applications to the user's own party, so they go with it. The closing of a joined
    // party leaves them alone.
    state.pending_applications = Json::array();
  }
  if (party_ids_match(party_id_of(state.joined_party), id)) state.joined_party = nullptr;
  if (state.parties.is_array()) {
    Json kept = Json::array();
    for (const Json& element : state.parties)
      if (!party_ids_match(party_id_of(element), id)) kept.push_back(element);
    state.parties = std::move(kept);
  }
}

void on_parties_list(LfgState& state, const Json& message) {
  const Json* parties = json_member(message, "parties");
  // The new page replaces the old one as a whole; nothing is merged. Without a "parties" member
  // the list becomes empty, and a count or page number that is missing or no integer becomes 0.
  state.parties = parties ? *parties : Json::array();
  state.total_party_count = int_or_zero(message, "totalCount");
  state.current_page = int_or_zero(message, "page");
}

void on_new_application(LfgState& state, const Json& message) {
  const Json* application = json_member(message, "application");
  if (application && state.pending_applications.is_array()) state.pending_applications.push_back(*application);
  if (!state.my_party.is_object()) return;
  // A count that is missing or no integer reads as 0, so the first application makes it 1. At the
  // largest 64-bit value it stays put, since going past it would be signed overflow, which is
  // undefined.
  std::int64_t count = int_or_zero(state.my_party, "pendingApplicationCount");
  if (count < std::numeric_limits<std::int64_t>::max()) ++count;
  set_member(state.my_party, "pendingApplicationCount", count);
}

void on_application_submitted(LfgState& state, const Json& message) {
  auto key = submitted_key(message);
  if (!key || !state.my_applications.is_object()) return;
  state.my_applications[*key] = Json{{"status", "PENDING"}, {"applicationId", copy_or_null(message, "applicationId")}};
}

void on_application_accepted(LfgState& state, const Json& message) {
  state.error = nullptr;
  // The code is kept twice: here as the latest one for the whole document, and below in the record
  // of the application it belongs to.
  state.accepted_party_code = copy_or_null(message, "partyCode");
  update_application(state, message, {{"status", "ACCEPTED"}, {"partyCode", copy_or_null(message, "partyCode")}});
  if (!state.parties.is_array() || state.parties.empty()) return;
  const Json* id = party_id_of(message);
  // The acceptance names the party only by id, so its document is taken from the list page held
  // now, first match first. When that page does not have it, joined_party keeps its earlier value.
  for (const Json& element : state.parties) {
    if (party_ids_match(party_id_of(element), id)) {
      state.joined_party = element;
      return;
    }
  }
}

void on_application_rejected(LfgState& state, const Json& message) {
  state.error = nullptr;
  update_application(state, message, {{"status", "REJECTED"}, {"canReapply", copy_or_null(message, "canReapply")}});
}

}  // namespace

Json lfg_message_party_id(const Json& message) {
  const Json* id = party_id_of(message);
  return id ? *id : Json(nullptr);
}

const record::Codec& codec_for(record::Tag<LfgDocument>) {
  using record::required;
  // Built on the first call and shared by all later ones, so the returned reference stays good
  // after the call.
  static const record::RecordCodec codec("LfgDocument",
                                         {
                                             required<&LfgDocument::connection_status>("connectionStatus"),
                                             required<&LfgDocument::my_party>("myParty"),
                                             required<&LfgDocument::joined_party>("joinedParty"),
                                             required<&LfgDocument::pending_applications>("pendingApplications"),
                                             required<&LfgDocument::my_applications>("myApplications"),
                                             required<&LfgDocument::accepted_party_code>("acceptedPartyCode"),
                                             required<&LfgDocument::parties>("parties"),
                                             required<&LfgDocument::total_party_count>("totalPartyCount"),
                                             required<&LfgDocument::current_page>("currentPage"),
                                             required<&LfgDocument::error>("error"),
                                             required<&LfgDocument::connection_error>("connectionError"),
                                             required<&LfgDocument::next_attempt_at>("nextAttemptAt"),
                                         },
                                         {.absent = record::Absent::null});
  return codec;
}

LfgDocument lfg_document(const LfgState& state) {
  LfgDocument document;
  document.connection_status = state.connection_status;
  // An own or joined party that is null, or any other value that is no object, leaves its optional
  // empty.
  if (state.my_party.is_object()) document.my_party = record::JsonObject{state.my_party};
  if (state.joined_party.is_object()) document.joined_party = record::JsonObject{state.joined_party};
  document.pending_applications = objects_of(state.pending_applications);
  if (state.my_applications.is_object())
    for (auto it = state.my_applications.begin(); it != state.my_applications.end(); ++it)
      if (it.value().is_object()) document.my_applications.put(it.key(), record::JsonObject{it.value()});
  document.accepted_party_code = state.accepted_party_code;
  document.parties = objects_of(state.parties);
  document.total_party_count = state.total_party_count;
  document.current_page = state.current_page;
  document.error = state.error;
  document.connection_error = state.retry.error;
  document.next_attempt_at = state.retry.next_attempt_ms;
  return document;
}

void lfg_handle_message(LfgState& state, const Json& message) {
  // A message without a usable type reads as the empty text, which matches no branch before the
  // last, so it is logged and changes nothing.
  std::string type = json_string(message, "type").value_or("");
  if (type == "ERROR") {
    state.error = copy_or_null(message, "message");
    log::warn(kTarget, "lfg server error: {}", json_dump(state.error));
  } else if (type == "MY_PARTY") {
    on_my_party(state, message);
  } else if (type == "PARTY_PUBLISHED") {
    // Taken as it comes, with no count folded in as on_my_party does; if the party has none of its
    // own, the next new application counts from 0.
    state.my_party = copy_or_null(message, "party");
    state.error = nullptr;
  } else if (type == "PARTY_UPDATED") {
    on_party_updated(state, message);
  } else if (type == "PARTY_CLOSED") {
    on_party_closed(state, message);
  } else if (type == "PARTIES_LIST") {
    on_parties_list(state, message);
  } else if (type == "NEW_APPLICATION") {
    on_new_application(state, message);
  } else if (type == "PENDING_APPLICATIONS") {
    const Json* applications = json_member(message, "applications");
    state.pending_applications = applications ? *applications : Json::array();
  } else if (type == "APPLICATION_SUBMITTED") {
    on_application_submitted(state, message);
  } else if (type == "APPLICATION_ACCEPTED") {
    on_application_accepted(state, message);
  } else if (type == "APPLICATION_REJECTED") {
    on_application_rejected(state, message);
  } else {
    log::debug(kTarget, "lfg: unknown message type {}", type);
  }
}

}  // namespace qm::lfg

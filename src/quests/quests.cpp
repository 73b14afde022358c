#include "quests/quests.h"

#include <optional>

#include <fmt/format.h>

#include "backend/request.h"
#include "diag/log.h"
#include "quests/local_evaluate.h"
#include "quests/manager.h"
#include "store/app_store.h"
#include "util/json_depth.h"
#include "util/record_equal.h"

namespace qm::quests {
namespace {

constexpr std::string_view kTarget = QM_TARGET("quests");

std::optional<std::uint64_t> signed_in_account(const QuestsContext& quests) {
  if (!quests.store) return std::nullopt;
  return store::current_steam_account_id(*quests.store);
}

// The backend's document as quests; a member the page reads in another
// kind refuses it whole, as the page could not show it.
std::optional<QuestState> as_quests(const Json& document) {
  auto read = quest_state_read(document);
  if (read) return std::move(*read);
  log::warn(kTarget, "quests: the backend's document is not one of quests ({})", read.error());
  return std::nullopt;
}

// Only a document with at least one quest replaces the local one; what it
// holds beyond the members the page reads is the backend's and passes
// through untouched.
std::optional<QuestState> usable_backend_document(const std::string& reply) {
  auto parsed = json_parse_untrusted(reply);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json* quests = json_member(*parsed, "quests");
  if (!quests || !quests->is_array() || quests->empty()) return std::nullopt;
  return as_quests(*parsed);
}

// The local document is built here, in the record's kinds.
QuestState local_document(store::AppStore& store, const Clock& clock) {
  return MUST(quest_state_read(quests_local_evaluate(store, clock)));
}

QuestState held_or_initial(const QuestsContext& quests) {
  return quests.manager ? quests_state_snapshot(*quests.manager) : quests_initial_state();
}

// Holds `document` and sends it unless the held one equals it; returns it.
QuestState quests_store_and_emit(const QuestsContext& quests, const QuestState& document) {
  if (!quests.manager) return document;
  bool changed = quests.manager->document.with([&](QuestState& held) {
    if (record::interface_equal(held, document)) return false;
    held = document;
    return true;
  });
  if (!changed) return document;
  quests.quests_event(document);
  return document;
}

}  // namespace

bool quest_claim_auth_refused(std::string_view error) { return error.size() >= 8 && error.starts_with("HTTP 401"); }

QuestState quests_fetch(const QuestsContext& quests, const Clock& clock) {
  store::AppStore* store = quests.store;
  if (!store) return quests_store_and_emit(quests, quests_initial_state());
  std::optional<QuestState> document;
  if (auto account = store::current_steam_account_id(*store)) {
    auto reply = backend::backend_request("GET", fmt::format("/quests/{}", *account), std::nullopt, true);
    if (!reply) log::debug(kTarget, "quests: backend fetch failed ({}) \xE2\x80\x94 using local fallback", reply.error());
    else document = usable_backend_document(*reply);
  }
  if (!document) document = local_document(*store, clock);
  return quests_store_and_emit(quests, *document);
}

QuestState quest_claim(const QuestsContext& quests, const std::string& quest_id, const Clock& clock) {
  auto account = signed_in_account(quests);
  if (!account) {
    log::warn(kTarget, "quests: claim '{}' ignored \xE2\x80\x94 not signed in (no account id)", quest_id);
    return held_or_initial(quests);
  }
  // The id goes only into the body, through the JSON writer: whatever the
  // interface sends cannot reach the path or break out of its string.
  Json body = Json::object();
  body["questId"] = quest_id;
  auto reply = backend::backend_request("POST", fmt::format("/quests/{}/claim", *account), json_dump(body), true);
  if (reply) {
    auto parsed = json_parse_untrusted(*reply);
    if (parsed && parsed->is_object() && parsed->contains("quests"))
      if (auto document = as_quests(*parsed)) return quests_store_and_emit(quests, *document);
    return quests_fetch(quests, clock);
  }
  log::warn(kTarget, "quests: claim '{}' failed: {}", quest_id, reply.error());
  // The mark travels in this one reply only: the held document keeps none.
  QuestState document = held_or_initial(quests);
  if (quest_claim_auth_refused(reply.error())) {
    document.claim_error = "auth";
    if (quests.revalidate_sign_in) quests.revalidate_sign_in();
  }
  return document;
}

}  // namespace qm::quests

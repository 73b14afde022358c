#include "quests/quests.h"

#include <optional>

#include <fmt/format.h>

#include "backend/auth/validation.h"
#include "backend/request.h"
#include "diag/log.h"
#include "quests/local_evaluate.h"
#include "quests/manager.h"
#include "store/app_store.h"
#include "util/json_depth.h"
#include "util/json_equal.h"
#include "util/worker_pool.h"

namespace qm::quests {
namespace {

constexpr std::string_view kTarget = QM_TARGET("quests");

std::optional<std::uint64_t> signed_in_account(const shell::AppHandle& app) {
  auto store = app.state<store::AppStore>();
  if (!store) return std::nullopt;
  return store::current_steam_account_id(*store);
}

// Only a document with at least one quest replaces the local one; what it
// holds beyond that is the backend's and passes through untouched.
std::optional<Json> usable_backend_document(const std::string& reply) {
  auto parsed = json_parse_untrusted(reply);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json* quests = json_member(*parsed, "quests");
  if (!quests || !quests->is_array() || quests->empty()) return std::nullopt;
  return std::move(*parsed);
}

Json held_or_initial(const shell::AppHandle& app) {
  auto manager = app.state<QuestManager>();
  return manager ? quests_state_snapshot(*manager) : quests_initial_state();
}

// Holds `document` and sends it unless the held one equals it; returns it.
Json quests_store_and_emit(const shell::AppHandle& app, const Json& document) {
  auto manager = app.state<QuestManager>();
  if (!manager) return document;
  bool changed = manager->document.with([&](Json& held) {
    if (json_equal(held, document)) return false;
    held = document;
    return true;
  });
  if (!changed) return document;
  app.emit(kQuestsEvent, document);
  return document;
}

void start_revalidation(const shell::AppHandle& app) {
  pool_post([app] { backend::auth_revalidate_thread(app); });
}

}  // namespace

bool quest_claim_auth_refused(std::string_view error) { return error.size() >= 8 && error.starts_with("HTTP 401"); }

Json quests_fetch(const shell::AppHandle& app, const Clock& clock) {
  auto store = app.state<store::AppStore>();
  if (!store) return quests_store_and_emit(app, quests_initial_state());
  std::optional<Json> document;
  if (auto account = store::current_steam_account_id(*store)) {
    auto reply = backend::backend_request("GET", fmt::format("/quests/{}", *account), std::nullopt, true);
    if (!reply) log::debug(kTarget, "quests: backend fetch failed ({}) \xE2\x80\x94 using local fallback", reply.error());
    else document = usable_backend_document(*reply);
  }
  if (!document) document = quests_local_evaluate(*store, clock);
  return quests_store_and_emit(app, *document);
}

Json quest_claim(const shell::AppHandle& app, const std::string& quest_id, const Clock& clock) {
  auto account = signed_in_account(app);
  if (!account) {
    log::warn(kTarget, "quests: claim '{}' ignored \xE2\x80\x94 not signed in (no account id)", quest_id);
    return held_or_initial(app);
  }
  // The id goes only into the body, through the JSON writer: whatever the
  // interface sends cannot reach the path or break out of its string.
  Json body = Json::object();
  body["questId"] = quest_id;
  auto reply = backend::backend_request("POST", fmt::format("/quests/{}/claim", *account), json_dump(body), true);
  if (reply) {
    auto parsed = json_parse_untrusted(*reply);
    if (parsed && parsed->is_object() && parsed->contains("quests")) return quests_store_and_emit(app, *parsed);
    return quests_fetch(app, clock);
  }
  log::warn(kTarget, "quests: claim '{}' failed: {}", quest_id, reply.error());
  // The mark travels in this one reply only: the held document keeps none.
  Json document = held_or_initial(app);
  if (quest_claim_auth_refused(reply.error())) {
    if (document.is_object()) document["claimError"] = "auth";
    start_revalidation(app);
  }
  return document;
}

}  // namespace qm::quests

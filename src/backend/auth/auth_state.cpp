#include "backend/auth/auth_state.h"

#include <map>
#include <mutex>

#include "store/app_store.h"
#include "util/json_depth.h"
#include "util/text.h"

namespace qm::backend {
namespace {

struct Listeners {
  std::mutex mutex;
  std::uint64_t next = 1;
  std::map<std::uint64_t, AuthStateListener> by_id;
};

Listeners& listeners() {
  static Listeners* l = new Listeners();
  return *l;
}

}  // namespace

std::optional<Json> auth_success_reply(std::string_view reply) {
  auto parsed = json_parse_untrusted(reply);
  if (!parsed || !json_bool(*parsed, "success").value_or(false)) return std::nullopt;
  return std::move(*parsed);
}

Json auth_state_signed_in(const Json& response) {
  return Json{{"isAuthenticated", true},
              {"accountId", json_member_or_null(response, "accountId")},
              {"profile", json_member_or_null(response, "profile")}};
}

Json auth_state_signed_out() { return Json{{"isAuthenticated", false}}; }

Json auth_state_error(std::string_view error) { return Json{{"isAuthenticated", false}, {"error", error}}; }

void emit_auth_state(const shell::AppHandle& app, const Json& payload) {
  if (app.valid()) app.emit("auth_state", payload);
  std::vector<AuthStateListener> copy;
  {
    std::lock_guard lock(listeners().mutex);
    for (auto& [id, fn] : listeners().by_id) copy.push_back(fn);
  }
  for (auto& fn : copy) fn(payload);
}

std::uint64_t auth_state_listen(AuthStateListener listener) {
  std::lock_guard lock(listeners().mutex);
  std::uint64_t id = listeners().next++;
  listeners().by_id.emplace(id, std::move(listener));
  return id;
}

void auth_state_unlisten(std::uint64_t id) {
  std::lock_guard lock(listeners().mutex);
  listeners().by_id.erase(id);
}

void auth_apply_profile(const shell::AppHandle& app, const Json& response) {
  std::string account;
  if (const Json* id = json_member(response, "accountId")) {
    if (id->is_string()) account = id->get<std::string>();
    else if (id->is_number_unsigned()) account = std::to_string(id->get<std::uint64_t>());
    else if (id->is_number_integer() && id->get<std::int64_t>() >= 0) account = std::to_string(id->get<std::int64_t>());
  }
  if (auto store = app.valid() ? app.state<store::AppStore>() : nullptr)
    (void)store::settings_set(*store, store::kSteamAccountIdKey, account);
  emit_auth_state(app, auth_state_signed_in(response));
}

void sign_out_clear_account(const shell::AppHandle& app) {
  if (auto store = app.valid() ? app.state<store::AppStore>() : nullptr)
    (void)store::settings_set(*store, store::kSteamAccountIdKey, "");
  emit_auth_state(app, auth_state_signed_out());
}

Json auth_state_payload(const shell::AppHandle& app, std::string_view code) {
  std::string account;
  if (auto store = app.valid() ? app.state<store::AppStore>() : nullptr)
    account = std::string(trim(store::settings_get(*store, store::kSteamAccountIdKey).value_or("")));
  if (account.empty()) return Json{{"isAuthenticated", false}, {"error", code}};
  Json degraded{{"isAuthenticated", true}, {"accountId", account}, {"degraded", true}, {"error", code}};
  emit_auth_state(app, degraded);
  return degraded;
}

}  // namespace qm::backend

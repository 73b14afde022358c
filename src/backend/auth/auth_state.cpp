/*
 * Builds the sign-in document in its different forms, keeps the account and a small profile in the
 * settings, and tells the interface and in-process listeners of changes. auth_apply_profile and
 * sign_out_clear_account update the settings first and emit afterwards, so a listener that reads
 * the store sees the new state. auth_state_payload goes the other way and rebuilds a degraded
 * state from what was stored. The listener table is the state shared in memory, and its mutex is
 * not held while listeners run.
 */
#include "backend/auth/auth_state.h"

#include <map>
#include <mutex>

#include "store/app_store.h"
#include "util/json_depth.h"
#include "util/record_table.h"
#include "util/text.h"

namespace qm::backend {
namespace {

// `mutex` guards both other members. Ids start at 1 and only count up, so the map's order is the
// order of registration.
struct Listeners {
  std::mutex mutex;
  std::uint64_t next = 1;
  std::map<std::uint64_t, AuthStateListener> by_id;
};

// Left allocated on purpose of lifetime: no destructor runs at exit, so threads still emitting
// then find a live table.
Listeners& listeners() {
  static Listeners* l = new Listeners();
  return *l;
}

// The signed-in player's name and picture, kept with the account so that a
// start without the backend still greets the player by name.
constexpr std::string_view kStoredProfileKey = "steam_account_profile";

// Only the two members the interface shows are kept, each only as text.
Json shown_profile_of(const Json& profile) {
  // Used when writing and again when reading, so a stored text with further members does not bring
  // them back. {"name": "A", "level": 3} is kept as {"name": "A"}.
  Json kept = Json::object();
  for (std::string_view member : {"name", "avatarUrl"})
    if (auto text = json_string(profile, member)) kept[std::string(member)] = *text;
  return kept;
}

void stored_profile_write(store::AppStore& store, const std::string& account, const Json& response) {
  const Json* profile = json_member(response, "profile");
  // An unusable reply clears the entry instead of leaving it, so that the profile of an earlier
  // account does not linger.
  if (account.empty() || !profile || !profile->is_object()) {
    (void)store::settings_set(store, kStoredProfileKey, "");
    return;
  }
  Json stored{{"accountId", account}, {"profile", shown_profile_of(*profile)}};
  (void)store::settings_set(store, kStoredProfileKey, json_dump(stored));
}

// The profile kept for `account`, or nothing when none is kept for it.
std::optional<Json> stored_profile_read(store::AppStore& store, std::string_view account) {
  auto text = store::settings_get(store, kStoredProfileKey);
  if (!text || text->empty()) return std::nullopt;
  auto stored = json_parse_untrusted(*text);
  // The account is stored beside the profile for this test: a profile kept for another account, or
  // one without an account, is not shown.
  if (!stored || json_string(*stored, "accountId") != account) return std::nullopt;
  const Json* profile = json_member(*stored, "profile");
  if (!profile || !profile->is_object()) return std::nullopt;
  return shown_profile_of(*profile);
}

}  // namespace

std::string auth_account_text(const Json& response) {
  const Json* id = json_member(response, "accountId");
  if (!id) return "";
  if (id->is_string()) return id->get<std::string>();
  // Tested before the signed case because the JSON library counts unsigned numbers as integers
  // too, and a value above the signed 64-bit maximum would not survive that conversion. 42 gives
  // "42"; -1 and 4.5 fall through to "".
  if (id->is_number_unsigned()) return std::to_string(id->get<std::uint64_t>());
  if (id->is_number_integer() && id->get<std::int64_t>() >= 0) return std::to_string(id->get<std::int64_t>());
  return "";
}

std::optional<Json> auth_success_reply(std::string_view reply) {
  auto parsed = json_parse_untrusted(reply);
  if (!parsed || !json_bool(*parsed, "success").value_or(false)) return std::nullopt;
  return std::move(*parsed);
}

const record::Codec& codec_for(record::Tag<AuthState>) {
  static const record::RecordCodec codec("AuthState",
                                         {record::required<&AuthState::is_authenticated>("isAuthenticated"),
                                          record::defaulted<&AuthState::account_id>("accountId"),
                                          record::defaulted<&AuthState::profile>("profile"),
                                          record::defaulted<&AuthState::degraded>("degraded"),
                                          record::defaulted<&AuthState::error>("error")});
  return codec;
}

// The account id is passed on in the type the backend used, so a number stays a number here, while
// the settings hold the text made by auth_account_text. `degraded` and `error` stay unset and so
// are left out.
AuthState auth_state_signed_in(const Json& response) {
  return {.is_authenticated = true,
          .account_id = json_member_or_null(response, "accountId"),
          .profile = json_member_or_null(response, "profile")};
}

AuthState auth_state_signed_out() { return {}; }

AuthState auth_state_error(std::string_view error) { return {.error = std::string(error)}; }

void emit_auth_state(const AuthStateSink& sink, const AuthState& payload) {
  sink.event(payload);
  // The functions are copied under the lock and called after it is released, so a listener may
  // itself listen, unlisten or emit without a deadlock.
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

// An unknown id is ignored. An emit that has already made its copy can still call the listener
// after this returns, so whatever the listener uses must outlive such a call.
void auth_state_unlisten(std::uint64_t id) {
  std::lock_guard lock(listeners().mutex);
  listeners().by_id.erase(id);
}

void auth_apply_profile(const AuthStateSink& sink, const Json& response) {
  std::string account = auth_account_text(response);
  if (store::AppStore* store = sink.store.get()) {
    (void)store::settings_set(*store, store::kSteamAccountIdKey, account);
    stored_profile_write(*store, account, response);
  }
  emit_auth_state(sink, auth_state_signed_in(response));
}

void sign_out_clear_account(const AuthStateSink& sink) {
  if (store::AppStore* store = sink.store.get()) {
    (void)store::settings_set(*store, store::kSteamAccountIdKey, "");
    (void)store::settings_set(*store, kStoredProfileKey, "");
  }
  emit_auth_state(sink, auth_state_signed_out());
}

// With account "42" stored, the result is authenticated and degraded, with account id "42", the
// matching profile if there is one, and `code` as the error. With none, only `code` is carried.
AuthState auth_state_payload(const AuthStateSink& sink, std::string_view code) {
  std::string account;
  std::optional<Json> profile;
  if (store::AppStore* store = sink.store.get()) {
    // Trimmed, so a setting of mere blanks counts as no account.
    account = std::string(trim(store::settings_get(*store, store::kSteamAccountIdKey).value_or("")));
    if (!account.empty()) profile = stored_profile_read(*store, account);
  }
  if (account.empty()) return auth_state_error(code);
  AuthState degraded{.is_authenticated = true,
                     .account_id = Json(account),
                     .profile = std::move(profile),
                     .degraded = true,
                     .error = std::string(code)};
  emit_auth_state(sink, degraded);
  return degraded;
}

}  // namespace qm::backend

#pragma once
// The sign-in state as the interface sees it: the `auth_state` event and the
// `auth_status` reply share one document, in one of six forms.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell_interface/event_sender.h"
#include "util/event.h"
#include "util/json.h"
#include "util/record_codec.h"

namespace qm::store {
class AppStore;
}

namespace qm::backend {

// The sign-in document. A key that a form does not carry is left out; the
// signed-in form carries `accountId` and `profile` as the backend sent them
// (null when it sent none), the others only what they state.
struct AuthState {
  bool is_authenticated = false;
  std::optional<Json> account_id;
  std::optional<Json> profile;
  std::optional<bool> degraded;
  std::optional<std::string> error;
};
const record::Codec& codec_for(record::Tag<AuthState>);

inline constexpr Event<AuthState> kAuthStateEvent{"auth_state"};

// Where the sign-in state goes: the signed-in account and its profile into
// the store (none: nothing is recorded, and no account is known), and each
// change to the interface as the `auth_state` event.
struct AuthStateSink {
  std::shared_ptr<store::AppStore> store;
  shell::EventSender<AuthState> event;
};

// A sign-in endpoint's reply text when it is a JSON object whose `success`
// is the JSON value true.
std::optional<Json> auth_success_reply(std::string_view reply);

// The account a backend reply names, as the setting holds it: its
// `accountId` text unchanged, a non-negative integer in decimal, else "".
std::string auth_account_text(const Json& response);

// {isAuthenticated: true, accountId, profile}, copied from a backend reply.
AuthState auth_state_signed_in(const Json& response);
// {isAuthenticated: false}
AuthState auth_state_signed_out();
// {isAuthenticated: false, error}: "exchange_failed" or the browser's error.
AuthState auth_state_error(std::string_view error);

// Sends `auth_state` through the sink's event and to the program's own
// listeners.
void emit_auth_state(const AuthStateSink& sink, const AuthState& payload);

using AuthStateListener = std::function<void(const AuthState&)>;
std::uint64_t auth_state_listen(AuthStateListener listener);
void auth_state_unlisten(std::uint64_t id);

// Records the signed-in account from a backend reply, with the name and
// picture of its profile, and emits the signed-in form.
void auth_apply_profile(const AuthStateSink& sink, const Json& response);
// Clears the stored account and its profile and emits the signed-out form.
void sign_out_clear_account(const AuthStateSink& sink);
// The state to report when the token could not be confirmed: still signed
// in (degraded, emitted) when an account is stored, with the profile kept
// for that account, else not signed in (not emitted).
AuthState auth_state_payload(const AuthStateSink& sink, std::string_view code);

}  // namespace qm::backend

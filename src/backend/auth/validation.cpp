/*
 * Decides whether a stored sign-in is still valid and turns the answer into the AuthState the
 * interface shows. auth_status picks a token from the credential store, or else from memory, and
 * passes it to validate_once, which asks the backend and maps each outcome to a reply. Only a
 * plain 401 ends the sign-in here without the user asking; every other failure keeps the token and
 * reports a degraded state. auth_revalidate_thread applies the same 401 rule without producing a
 * reply, and auth_logout forgets the token unconditionally.
 */
#include "backend/auth/validation.h"

#include "backend/auth/auth_state.h"
#include "backend/auth/failure_text.h"
#include "backend/auth/keychain.h"
#include "backend/request.h"
#include "diag/log.h"

namespace qm::backend {
namespace {

constexpr std::string_view kTarget = QM_TARGET("backend::auth");
constexpr std::string_view kSignatureSkew = "Invalid token signature";

// Works on the error text, so it depends on a refused request's message beginning with "HTTP 401".
// "HTTP 401: expired" gives true; "HTTP 401: Invalid token signature" gives false, because there
// the token is kept.
bool plain_401(const std::string& error) {
  return error.starts_with("HTTP 401") && error.find(kSignatureSkew) == std::string::npos;
}

enum class Verdict { Replied, TokenChanged };

// One validation of `token`. A rejection forgets the token only while it is
// still the current one: a sign-in that finished during the request keeps
// its new token, and the caller validates that one instead.
Verdict validate_once(const AuthStateSink& sink, const std::string& token, AuthState& reply) {
  auto result = auth_validate_job(token);
  if (result) {
    // A successful request whose body auth_success_reply does not accept falls through to the
    // warning below, so an odd body never signs the user out.
    if (auto response = auth_success_reply(*result)) {
      auth_apply_profile(sink, *response);
      reply = auth_state_signed_in(*response);
      return Verdict::Replied;
    }
    log::warn(kTarget, "auth: validate returned unexpected body (keeping token): {}", body_summary(*result));
    reply = auth_state_payload(sink, "validate_unexpected");
    return Verdict::Replied;
  }
  const std::string& error = result.error();
  if (error.starts_with("HTTP 401")) {
    if (!plain_401(error)) {
      log::warn(kTarget, "auth: 401 Invalid token signature (likely backend secret skew) \xE2\x80\x94 keeping token, degraded");
      reply = auth_state_payload(sink, "token_signature_skew");
      return Verdict::Replied;
    }
    auto forgot = app_token_forget_if_current(token);
    // Three outcomes: true means the token was forgotten, false means another token is current by
    // now, and an error means the removal failed. Only false leaves early, with reply untouched;
    // after an error the account is still cleared.
    if (forgot && !*forgot) return Verdict::TokenChanged;
    log::info(kTarget, "auth: stored token rejected (401) \xE2\x80\x94 clearing");
    if (!forgot) log::warn(kTarget, "auth: could not remove the rejected token from the credential store: {}", forgot.error());
    sign_out_clear_account(sink);
    reply = auth_state_signed_out();
    return Verdict::Replied;
  }
  log::warn(kTarget, "auth: token validate failed (keeping token): {}", failure_summary(error));
  reply = auth_state_payload(sink, "validate_unreachable");
  return Verdict::Replied;
}

}  // namespace

Result<std::string> auth_validate_job(const std::string& app_token) {
  return backend_request("POST", "/auth/token/validate", json_dump(Json{{"appToken", app_token}}), false);
}

AuthState auth_status(const AuthStateSink& sink) {
  // Each pass reads the store afresh, so a token replaced during the request is the one validated
  // next. After three replacements in a row the loop gives up and reports a degraded state rather
  // than signing out.
  for (int attempt = 0; attempt < 3; ++attempt) {
    StoredToken stored = keychain_read_app_token();
    if (stored.kind == StoredToken::Kind::Error) {
      log::warn(kTarget, "auth: keychain unavailable \xE2\x80\x94 keeping prior auth state (not signing out)");
      return auth_state_payload(sink, "keychain_unavailable");
    }
    std::string token;
    if (stored.kind == StoredToken::Kind::Token) {
      token = std::move(stored.value);
    } else if (auto in_memory = app_token_current()) {
      // The store lost (or never took) the token, but requests still carry
      // it: the interface must not be told it is signed out.
      token = std::move(*in_memory);
    } else {
      sign_out_clear_account(sink);
      return auth_state_signed_out();
    }
    AuthState reply;
    if (validate_once(sink, token, reply) == Verdict::Replied) return reply;
  }
  return auth_state_payload(sink, "validate_unexpected");
}

void auth_revalidate_thread(const AuthStateSink& sink) {
  auto token = app_token_current();
  if (!token) return;
  auto result = auth_validate_job(*token);
  // Success and every failure but a plain 401 change nothing, so being offline cannot sign the
  // user out.
  if (result || !plain_401(result.error())) return;
  auto forgot = app_token_forget_if_current(*token);
  // A newer token is left alone and not validated here, unlike in auth_status.
  if (forgot && !*forgot) return;
  log::info(kTarget, "auth: stored token rejected on revalidation (401) \xE2\x80\x94 clearing");
  sign_out_clear_account(sink);
}

Result<void> auth_logout(const AuthStateSink& sink) {
  // The result is held until the account is cleared, so a failed removal cannot skip the clearing.
  auto forgotten = app_token_forget();
  sign_out_clear_account(sink);
  if (!forgotten) return Errf("signed out for this session, but the stored sign-in could not be removed: {}",
                              forgotten.error());
  return Ok();
}

}  // namespace qm::backend

#pragma once
// Browser sign-in: `auth_login` opens the product site's Steam sign-in page
// with the port of a loopback listener and a random one-time state; the
// site sends the browser back with a sign-in token (or an error) in the
// query, by the listener or by a "quillmarsh-desktop:" deep link. A
// callback counts only while a sign-in that this instance started listens.
//
// The listener's port is no secret (every local user sees it), and a page
// can open a deep link: a token could come from anyone. One that carries
// the sign-in's state back comes from the site and decides the sign-in.
// One with another state is refused. One without a state (the site may
// not send it back) is exchanged, and kept only as sign_in_confirm.h says:
// at once for the PC's own Steam account, else on the player's word; the
// sign-in listens on until one is kept or its time is up.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "backend/auth/sign_in_confirm.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::backend {

inline constexpr std::chrono::seconds kSignInWindow{300};
// The state's random bytes (64 hex digits in the address).
inline constexpr std::size_t kSignInStateBytes = 32;
// Callbacks without the state taken for one sign-in; later ones are ignored.
inline constexpr std::size_t kUnconfirmedCallbacksPerSignIn = 4;
// The only path the site sends the browser back to.
inline constexpr std::string_view kLoopbackCallbackPath = "/callback";

// Starts a listener on 127.0.0.1 (port chosen by the system), opens the
// sign-in page in the browser and returns its address. The listening time
// ends on the work's main loop.
Result<std::string> auth_login(const SignInWork& work);
// The same with a listening time of the caller's choosing.
Result<std::string> auth_login_with(const SignInWork& work, std::chrono::milliseconds window);

// The query text of a callback ("token=...&state=..." or "error=..."),
// from any road. Starts the token exchange, or reports the site's error.
void auth_handle_callback_url(const SignInWork& work, std::string_view query);

// The deep-link facility's open-URL event: a JSON array of addresses. Each
// address with a query is handled as a callback; then `show_main_window`
// runs on the work's main loop.
void deep_link_open_url_handler(const SignInWork& work, std::string_view payload,
                                std::function<void()> show_main_window);

// Exchanges a sign-in token for the app token at the backend and keeps the
// sign-in (blocking): for a token that came with its sign-in's state.
void auth_token_exchange_task(const SignInWork& work, const std::string& sign_in_token);

// The sign-in page address for a listener port and a sign-in's state.
std::string sign_in_page_url(std::uint16_t port, std::string_view state);

}  // namespace qm::backend

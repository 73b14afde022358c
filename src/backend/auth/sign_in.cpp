#include "backend/auth/sign_in.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "backend/auth/auth_state.h"
#include "backend/auth/failure_text.h"
#include "backend/auth/loopback_listener.h"
#include "backend/auth/sign_in_confirm.h"
#include "backend/config.h"
#include "backend/request.h"
#include "diag/log.h"
#include "platform/opener.h"
#include "util/json_depth.h"
#include "util/owned_threads.h"
#include "util/random_bytes.h"
#include "util/worker_pool.h"

namespace qm::backend {
namespace {

constexpr std::string_view kTarget = QM_TARGET("backend::auth");

// One sign-in started by auth_login: open to callbacks while its listener
// listens, and decided once, by the first sign-in kept for it.
struct SignIn {
  std::unique_ptr<LoopbackListener> listener;
  std::uint16_t port = 0;
  // Sent with the sign-in page address; a callback that carries it back
  // comes from the site the browser was sent to.
  std::string state;
  // "auth-loopback", which holds the sign-in while it serves.
  ThreadOwner threads{"sign-in"};
  // Under the pending set's lock.
  bool decided = false;
  std::size_t unconfirmed = 0;  // callbacks that came without the state
};

struct Pending {
  std::mutex mutex;
  std::vector<std::shared_ptr<SignIn>> open;  // listening, oldest first
};

Pending& pending() {
  static Pending* p = new Pending();
  return *p;
}

void pending_add(const std::shared_ptr<SignIn>& sign_in) {
  std::lock_guard lock(pending().mutex);
  pending().open.push_back(sign_in);
}

// With the lock held: no more callbacks for `sign_in`.
void close_locked(const SignIn* sign_in) {
  std::erase_if(pending().open, [&](const auto& s) { return s.get() == sign_in; });
}

// The end of listening without a decision: the deadline, or a start that
// failed. Questions already put to the player can still keep a sign-in.
bool pending_close(const SignIn& sign_in) {
  bool was_open;
  {
    std::lock_guard lock(pending().mutex);
    auto& open = pending().open;
    was_open = std::find_if(open.begin(), open.end(), [&](const auto& s) { return s.get() == &sign_in; }) != open.end();
    close_locked(&sign_in);
  }
  sign_in.listener->stop();
  return was_open;
}

// Decides `sign_in`: true for the first caller only. Its listener ends.
bool pending_decide(SignIn& sign_in) {
  {
    std::lock_guard lock(pending().mutex);
    if (sign_in.decided) return false;
    sign_in.decided = true;
    close_locked(&sign_in);
  }
  sign_in.listener->stop();
  return true;
}

struct CallbackQuery {
  std::optional<std::string> token;
  std::optional<std::string> error;
  std::optional<std::string> state;
};

// Values are used exactly as they stand: no percent-decoding, no trimming.
CallbackQuery parse_query(std::string_view query) {
  CallbackQuery out;
  while (true) {
    std::size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    if (part.starts_with("token=")) out.token = std::string(part.substr(6));
    else if (part.starts_with("error=")) out.error = std::string(part.substr(6));
    else if (part.starts_with("state=")) out.state = std::string(part.substr(6));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

// The sign-in a callback answers. One that carries a state answers the
// sign-in whose state it is, or none; one without answers the road's own
// sign-in (the loopback listener's) or the oldest that listens.
struct Answered {
  std::shared_ptr<SignIn> sign_in;
  bool confirmed = false;  // it carried the sign-in's state
};

std::optional<Answered> answered_sign_in(const CallbackQuery& query, const SignIn* road) {
  std::lock_guard lock(pending().mutex);
  auto& open = pending().open;
  auto from_road = [&](const auto& s) { return !road || s.get() == road; };
  if (query.state) {
    // Every open sign-in is compared, so the time taken names none.
    std::shared_ptr<SignIn> match;
    for (const auto& s : open)
      if (secret_equal(*query.state, s->state) && from_road(s)) match = s;
    if (!match) return std::nullopt;
    return Answered{match, true};
  }
  auto it = std::find_if(open.begin(), open.end(), from_road);
  if (it == open.end()) return std::nullopt;
  return Answered{*it, false};
}

// A callback without the state counts for its sign-in a few times at most,
// so a flood of them reaches neither the backend nor the player in numbers.
bool count_unconfirmed(SignIn& sign_in) {
  std::lock_guard lock(pending().mutex);
  if (sign_in.unconfirmed >= kUnconfirmedCallbacksPerSignIn) return false;
  ++sign_in.unconfirmed;
  return true;
}

// The backend's reply to a sign-in token, or nothing when the exchange
// failed or was refused (reported to the page as such).
std::optional<Json> exchange_token(const AuthStateSink& state, const std::string& sign_in_token) {
  Json body{{"token", sign_in_token}};
  auto reply = backend_request("POST", "/auth/token/exchange", json_dump(body), false);
  if (!reply) {
    log::warn(kTarget, "token exchange failed: {}", failure_summary(reply.error()));
    emit_auth_state(state, auth_state_error("exchange_failed"));
    return std::nullopt;
  }
  auto response = auth_success_reply(*reply);
  if (!response) {
    log::warn(kTarget, "token exchange rejected: {}", body_summary(*reply));
    emit_auth_state(state, auth_state_error("exchange_failed"));
  }
  return response;
}

// The question put to the player holds the sign-in: a "keep" that comes
// after the listening time still keeps it.
void exchange_unconfirmed(const SignInWork& work, const std::string& token, const std::shared_ptr<SignIn>& sign_in) {
  auto response = exchange_token(work.state, token);
  if (!response) return;
  sign_in_confirm_or_drop(work, UnconfirmedSignIn{
                                   .response = std::move(*response),
                                   .claim = [sign_in] { return pending_decide(*sign_in); },
                                   .still_open = [sign_in] {
                                     std::lock_guard lock(pending().mutex);
                                     return !sign_in->decided;
                                   },
                               });
}

void handle_callback(const SignInWork& work, std::string_view query, const SignIn* road) {
  CallbackQuery parsed = parse_query(query);
  if (!parsed.token && !parsed.error) return;
  auto answered = answered_sign_in(parsed, road);
  if (!answered) {
    if (parsed.state) log::warn(kTarget, "auth: sign-in callback refused: its state is not the one of a sign-in started here");
    else log::warn(kTarget, "auth: sign-in callback ignored: no sign-in started here is waiting for one");
    return;
  }
  SignIn& sign_in = *answered->sign_in;
  if (answered->confirmed) {
    if (!pending_decide(sign_in)) return;
  } else if (parsed.error || !parsed.token->empty()) {
    if (!count_unconfirmed(sign_in)) {
      log::warn(kTarget, "auth: sign-in callback ignored: too many callbacks without the sign-in's state");
      return;
    }
  }
  if (parsed.error) {
    // Without the state the error could be anyone's: it is reported, and
    // the sign-in waits on for the browser.
    log::warn(kTarget, "steam auth callback error: {}", *parsed.error);
    emit_auth_state(work.state, auth_state_error(*parsed.error));
    return;
  }
  if (parsed.token->empty()) return;
  if (answered->confirmed) {
    pool_post([work, token = std::move(*parsed.token)] { auth_token_exchange_task(work, token); });
    return;
  }
  pool_post([work, token = std::move(*parsed.token), sign_in = answered->sign_in] {
    exchange_unconfirmed(work, token, sign_in);
  });
}

// A callback is the site's redirect: a GET of kLoopbackCallbackPath whose
// query holds a token or an error. The listener serves on until one of
// them decides its sign-in.
void serve_loopback(const SignInWork& work, const std::shared_ptr<SignIn>& sign_in) {
  SignIn* self = sign_in.get();
  sign_in->listener->serve([work, self](const LoopbackRequest& request) {
    std::string_view target = request.target;
    std::size_t question = target.find('?');
    std::string_view path = target.substr(0, question);
    std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    bool callback = query.find("token=") != std::string_view::npos || query.find("error=") != std::string_view::npos;
    if (callback && request.method == "GET" && path == kLoopbackCallbackPath) {
      log::info(kTarget, "auth: loopback callback received \xE2\x80\x94 processing token");
      handle_callback(work, query, self);
      std::lock_guard lock(pending().mutex);
      return self->decided;
    }
    if (callback) {
      // The query may hold a token: only the path is named.
      log::warn(kTarget, "auth: loopback request with callback parameters on an unexpected path ignored ({} {})",
                request.method, std::string(path));
    } else {
      log::debug(kTarget, "auth: ignored non-callback loopback connection ({} bytes, target {:?})", request.bytes,
                 request.target);
    }
    return false;
  });
}

// The end of the listening time, as a main-loop timer that holds the
// sign-in weakly: one that was decided already is gone and costs nothing.
bool arm_deadline(const shell::MainLoop& main, const std::shared_ptr<SignIn>& sign_in,
                  std::chrono::milliseconds window) {
  std::weak_ptr<SignIn> weak = sign_in;
  return main.run_on_main_after(window, [weak] {
    auto sign_in = weak.lock();
    if (!sign_in) return;
    if (pending_close(*sign_in))
      log::warn(kTarget, "auth: loopback login timed out with no callback (port {})", sign_in->port);
  });
}

}  // namespace

std::string sign_in_page_url(std::uint16_t port, std::string_view state) {
  return fmt::format("{}/api/auth/steam/login?source=desktop&port={}&state={}", site_origin(), port, state);
}

Result<std::string> auth_login_with(const SignInWork& work, std::chrono::milliseconds window) {
  auto sign_in = std::make_shared<SignIn>();
  sign_in->listener = TRY(LoopbackListener::bind_loopback());
  sign_in->port = sign_in->listener->port();
  sign_in->state = random_hex(kSignInStateBytes);
  log::info(kTarget, "auth: loopback login server listening on 127.0.0.1:{}", sign_in->port);

  pending_add(sign_in);
  // A stop of the program ends the listening at once, as its deadline does.
  sign_in->threads.on_stop([weak = std::weak_ptr<SignIn>(sign_in)] {
    if (auto alive = weak.lock()) alive->listener->stop();
  });
  if (auto started = sign_in->threads.start("auth-loopback", [work, sign_in] { serve_loopback(work, sign_in); });
      !log::thread_started(kTarget, "auth-loopback", started)) {
    pending_close(*sign_in);
    return Err(started.error());
  }
  if (!arm_deadline(work.main, sign_in, window)) {
    pending_close(*sign_in);
    return Err("could not arm the sign-in deadline");
  }

  std::string url = sign_in_page_url(sign_in->port, sign_in->state);
  platform::open_url_in_browser(url, log::warn_reporter(log::kOpenerTarget));
  return url;
}

Result<std::string> auth_login(const SignInWork& work) {
  return auth_login_with(work, std::chrono::duration_cast<std::chrono::milliseconds>(kSignInWindow));
}

void auth_handle_callback_url(const SignInWork& work, std::string_view query) {
  handle_callback(work, query, nullptr);
}

void deep_link_open_url_handler(const SignInWork& work, std::string_view payload,
                                std::function<void()> show_main_window) {
  auto parsed = json_parse_untrusted(payload);
  if (!parsed || !parsed->is_array()) return;
  for (const Json& url : *parsed)
    if (!url.is_string()) return;
  for (const Json& url : *parsed) {
    const std::string& text = url.get_ref<const std::string&>();
    std::size_t question = text.find('?');
    if (question != std::string::npos) auth_handle_callback_url(work, std::string_view(text).substr(question + 1));
  }
  if (show_main_window) (void)work.main.run_on_main(std::move(show_main_window));
}

void auth_token_exchange_task(const SignInWork& work, const std::string& sign_in_token) {
  if (auto response = exchange_token(work.state, sign_in_token)) sign_in_keep(work, *response);
}

}  // namespace qm::backend

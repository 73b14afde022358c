#include "backend/auth/sign_in.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "backend/auth/auth_state.h"
#include "backend/auth/failure_text.h"
#include "backend/auth/keychain.h"
#include "backend/auth/loopback_listener.h"
#include "backend/config.h"
#include "backend/request.h"
#include "diag/log.h"
#include "platform/opener.h"
#include "util/json_depth.h"
#include "util/owned_threads.h"
#include "util/worker_pool.h"

namespace qm::backend {
namespace {

constexpr std::string_view kTarget = QM_TARGET("backend::auth");

// One sign-in started by auth_login: pending until a callback takes it or
// its listening time runs out.
struct SignIn {
  std::unique_ptr<LoopbackListener> listener;
  std::uint16_t port = 0;
  // "auth-loopback", which holds the sign-in while it serves.
  ThreadOwner threads{"sign-in"};
};

struct Pending {
  std::mutex mutex;
  std::vector<std::shared_ptr<SignIn>> open;  // oldest first
};

Pending& pending() {
  static Pending* p = new Pending();
  return *p;
}

void pending_add(const std::shared_ptr<SignIn>& sign_in) {
  std::lock_guard lock(pending().mutex);
  pending().open.push_back(sign_in);
}

// Takes `which` (or, for the roads that cannot tell, the oldest pending
// sign-in) out of the pending set; false when there is none to take.
bool pending_take(const SignIn* which) {
  std::shared_ptr<SignIn> taken;
  {
    std::lock_guard lock(pending().mutex);
    auto& open = pending().open;
    auto it = which ? std::find_if(open.begin(), open.end(), [&](const auto& s) { return s.get() == which; })
                    : open.begin();
    if (it == open.end()) return false;
    taken = *it;
    open.erase(it);
  }
  taken->listener->stop();
  return true;
}

struct CallbackQuery {
  std::optional<std::string> token;
  std::optional<std::string> error;
};

// Values are used exactly as they stand: no percent-decoding, no trimming.
CallbackQuery parse_query(std::string_view query) {
  CallbackQuery out;
  while (true) {
    std::size_t amp = query.find('&');
    std::string_view part = query.substr(0, amp);
    if (part.starts_with("token=")) out.token = std::string(part.substr(6));
    else if (part.starts_with("error=")) out.error = std::string(part.substr(6));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

void handle_callback(const shell::AppHandle& app, std::string_view query, const SignIn* road) {
  CallbackQuery parsed = parse_query(query);
  if (!parsed.token && !parsed.error) return;
  if (!pending_take(road)) {
    log::warn(kTarget, "auth: sign-in callback ignored: no sign-in started here is waiting for one");
    return;
  }
  if (parsed.error) {
    log::warn(kTarget, "steam auth callback error: {}", *parsed.error);
    emit_auth_state(app, auth_state_error(*parsed.error));
    return;
  }
  if (parsed.token->empty()) return;
  pool_post([app, token = std::move(*parsed.token)] { auth_token_exchange_task(app, token); });
}

void serve_loopback(const shell::AppHandle& app, const std::shared_ptr<SignIn>& sign_in) {
  SignIn* self = sign_in.get();
  sign_in->listener->serve([app, self](const LoopbackRequest& request) {
    std::string_view target = request.target;
    std::size_t question = target.find('?');
    std::string_view path = target.substr(0, question);
    std::string_view query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    bool callback = query.find("token=") != std::string_view::npos || query.find("error=") != std::string_view::npos;
    if (callback && request.method == "GET" && path == kLoopbackCallbackPath) {
      log::info(kTarget, "auth: loopback callback received \xE2\x80\x94 processing token");
      handle_callback(app, query, self);
      return true;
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
// sign-in weakly: one whose listener has ended already is gone and costs
// nothing.
bool arm_deadline(const shell::AppHandle& app, const std::shared_ptr<SignIn>& sign_in,
                  std::chrono::milliseconds window) {
  std::weak_ptr<SignIn> weak = sign_in;
  return app.run_on_main_after(window, [weak] {
    auto sign_in = weak.lock();
    if (!sign_in) return;
    if (pending_take(sign_in.get()))
      log::warn(kTarget, "auth: loopback login timed out with no callback (port {})", sign_in->port);
    sign_in->listener->stop();
  });
}

}  // namespace

std::string sign_in_page_url(std::uint16_t port) {
  return fmt::format("{}/api/auth/steam/login?source=desktop&port={}", site_origin(), port);
}

Result<std::string> auth_login_with(const shell::AppHandle& app, std::chrono::milliseconds window) {
  auto sign_in = std::make_shared<SignIn>();
  sign_in->listener = TRY(LoopbackListener::bind_loopback());
  sign_in->port = sign_in->listener->port();
  log::info(kTarget, "auth: loopback login server listening on 127.0.0.1:{}", sign_in->port);

  pending_add(sign_in);
  // A stop of the program ends the listening at once, as its deadline does.
  sign_in->threads.on_stop([weak = std::weak_ptr<SignIn>(sign_in)] {
    if (auto alive = weak.lock()) alive->listener->stop();
  });
  if (auto started = sign_in->threads.start("auth-loopback", [app, sign_in] { serve_loopback(app, sign_in); });
      !log::thread_started(kTarget, "auth-loopback", started)) {
    pending_take(sign_in.get());
    return Err(started.error());
  }
  if (!arm_deadline(app, sign_in, window)) {
    pending_take(sign_in.get());
    return Err("could not arm the sign-in deadline");
  }

  std::string url = sign_in_page_url(sign_in->port);
  platform::open_url_in_browser(url, log::warn_reporter(log::kOpenerTarget));
  return url;
}

Result<std::string> auth_login(const shell::AppHandle& app) {
  return auth_login_with(app, std::chrono::duration_cast<std::chrono::milliseconds>(kSignInWindow));
}

void auth_handle_callback_url(const shell::AppHandle& app, std::string_view query) {
  handle_callback(app, query, nullptr);
}

void deep_link_open_url_handler(const shell::AppHandle& app, std::string_view payload,
                                std::function<void()> show_main_window) {
  auto parsed = json_parse_untrusted(payload);
  if (!parsed || !parsed->is_array()) return;
  for (const Json& url : *parsed)
    if (!url.is_string()) return;
  for (const Json& url : *parsed) {
    const std::string& text = url.get_ref<const std::string&>();
    std::size_t question = text.find('?');
    if (question != std::string::npos) auth_handle_callback_url(app, std::string_view(text).substr(question + 1));
  }
  if (show_main_window) (void)app.run_on_main(std::move(show_main_window));
}

void auth_token_exchange_task(const shell::AppHandle& app, const std::string& sign_in_token) {
  Json body{{"token", sign_in_token}};
  auto reply = backend_request("POST", "/auth/token/exchange", json_dump(body), false);
  if (!reply) {
    log::warn(kTarget, "token exchange failed: {}", failure_summary(reply.error()));
    emit_auth_state(app, auth_state_error("exchange_failed"));
    return;
  }
  auto response = auth_success_reply(*reply);
  if (!response) {
    log::warn(kTarget, "token exchange rejected: {}", body_summary(*reply));
    emit_auth_state(app, auth_state_error("exchange_failed"));
    return;
  }
  if (auto token = json_string(*response, "appToken")) {
    if (auto stored = app_token_sign_in(*token); !stored)
      log::warn(kTarget, "failed to store app token in keychain: {}", stored.error());
  }
  auth_apply_profile(app, *response);
}

}  // namespace qm::backend

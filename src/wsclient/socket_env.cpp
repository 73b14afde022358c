/*
 * Wires a socket's environment to the running application and answers two questions from it: who
 * is signed in, and which headers the upgrade carries. The store and token are functions, looked
 * up at each call, while the origin is fixed when the environment is built.
 */
#include "wsclient/socket_env.h"

#include "backend/auth/keychain.h"
#include "backend/config.h"
#include "store/app_store.h"

namespace qm::ws {

SocketEnv socket_env_for(const shell::AppHandle& app) {
  SocketEnv env;
  // The handle is captured by value because these functions outlive the reference passed in.
  env.emit = [app](std::string_view event, std::string_view text) { app.emit_text(event, text); };
  env.store = [app] { return app.state<store::AppStore>(); };
  env.user_token = [] { return backend::app_token_current(); };
  env.origin = service_origin(backend::site_origin());
  return env;
}

std::optional<std::uint64_t> signed_in_account(const SocketEnv& env) {
  // Calling an empty std::function would throw, hence the test first.
  auto store = env.store ? env.store() : nullptr;
  if (!store) return std::nullopt;
  return store::current_steam_account_id(*store);
}

std::vector<std::pair<std::string, std::string>> upgrade_headers(const SocketEnv& env,
                                                                 const ServiceAddress& address) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (!address.tls || !env.user_token) return headers;
  if (auto token = env.user_token(); token && !token->empty()) headers.emplace_back("X-App-Token", *token);
  return headers;
}

}  // namespace qm::ws

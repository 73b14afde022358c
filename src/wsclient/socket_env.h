#pragma once
// What a socket worker and its feature need of the running program, handed
// in whole so a test can bring its own: event emission, the application
// store, the signed-in user's token, the site and a clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/json.h"
#include "util/time.h"
#include "wsclient/service_address.h"

namespace qm::store {
class AppStore;
}

namespace qm::ws {

struct SocketEnv {
  // Sends an event's payload, written by its codec (shell::EventSender).
  using Emit = std::function<void(std::string_view event, std::string_view payload_text)>;
  Emit emit;
  // The managed application store; null when there is none.
  std::function<std::shared_ptr<store::AppStore>()> store;
  // The signed-in user's token, when one is held.
  std::function<std::optional<std::string>()> user_token;
  // The product site's origin ("https://host").
  std::string origin;
  const Clock* clock = &system_clock();
};

// The program's own: events through `emit` (the shell's, as the start-up
// wires it), the store given (none: nobody is signed in), the backend's
// token, the site of service_origin().
SocketEnv socket_env_for(SocketEnv::Emit emit, std::shared_ptr<store::AppStore> store);

// The signed-in account number, nothing without a store or an account.
std::optional<std::uint64_t> signed_in_account(const SocketEnv& env);

// The upgrade request's extra headers: the user token in the backend's
// header, over TLS only (the address is always the site's own host), so the
// service can bind the connection to the account it is told of.
std::vector<std::pair<std::string, std::string>> upgrade_headers(const SocketEnv& env,
                                                                 const ServiceAddress& address);

}  // namespace qm::ws

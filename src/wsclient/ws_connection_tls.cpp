/*
 * Instantiates the shared connection template with TLS, for addresses whose tls is true.
 */
#include "wsclient/beast_connection.h"
#include "wsclient/ws_connect_kinds.h"

namespace qm::ws {

Result<std::unique_ptr<WsConnection>> ws_connect_tls(const ConnectRequest& request) {
  return beast_connection::open_as<true>(request);
}

}  // namespace qm::ws

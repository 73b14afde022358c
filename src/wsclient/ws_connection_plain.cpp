/*
 * Instantiates the shared connection template without TLS, for addresses whose tls is false.
 */
#include "wsclient/beast_connection.h"
#include "wsclient/ws_connect_kinds.h"

namespace qm::ws {

Result<std::unique_ptr<WsConnection>> ws_connect_plain(const ConnectRequest& request) {
  return beast_connection::open_as<false>(request);
}

}  // namespace qm::ws

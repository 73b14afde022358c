/*
 * Picks the TLS or plain opener and turns exceptions into an error Result, so callers handle one
 * form of failure.
 */
#include "wsclient/ws_connection.h"

#include <exception>

#include "wsclient/ws_connect_kinds.h"

namespace qm::ws {

Result<std::unique_ptr<WsConnection>> ws_connect(const ConnectRequest& request) {
  try {
    if (request.address.tls) return ws_connect_tls(request);
    return ws_connect_plain(request);
  } catch (const std::exception& e) {
    return Err(e.what());
  }
}

}  // namespace qm::ws

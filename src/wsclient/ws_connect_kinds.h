#pragma once
// The two kinds of connection ws_connect chooses between, each made in a
// file of its own. Either may throw what Beast throws; ws_connect catches it.
#include <memory>

#include "util/result.h"
#include "wsclient/ws_connection.h"

namespace qm::ws {

Result<std::unique_ptr<WsConnection>> ws_connect_tls(const ConnectRequest& request);
Result<std::unique_ptr<WsConnection>> ws_connect_plain(const ConnectRequest& request);

}  // namespace qm::ws

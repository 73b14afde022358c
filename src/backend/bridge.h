#pragma once
// What the interface's four HTTP commands do: http_get/http_post reach only
// the community match-data hosts, without credentials; quillmarsh_get and
// quillmarsh_post reach only backend paths, with credentials and through the
// response cache.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"
#include "util/result.h"

namespace qm::backend {

// "https://" and a host that is, or lies under, one of the bridge hosts.
bool url_host_allowed(std::string_view url);

// A path on the backend: no scheme and no leading "//", so the request can
// only resolve under the backend's base URL.
bool is_backend_path(std::string_view path);

// What quillmarsh_get/post send: a full URL under the backend's base URL as
// its path below the base, a backend path as it is; nothing for any other
// address.
std::optional<std::string> backend_path_of(std::string_view path);

// One bridge request; `allowed` judges the first URL and every redirect hop
// ("{command}: host not allow-listed: {url}" when it refuses one).
Result<std::string> bridge_send(std::string_view command, std::string_view method, std::string_view url,
                                std::optional<std::string> body, std::function<bool(std::string_view)> allowed);

Result<std::string> http_bridge_get(std::string_view url);
Result<std::string> http_bridge_post(std::string_view url, const std::optional<Json>& body);
Result<std::string> quillmarsh_bridge_get(std::string_view path);
Result<std::string> quillmarsh_bridge_post(std::string_view path, const std::optional<Json>& body);

}  // namespace qm::backend

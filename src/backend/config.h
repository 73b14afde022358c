#pragma once
// Settings of the build and the backend's base URL. The key and the origins
// come from the configure step (CMake cache entries), never from the source.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::backend {

// The key the backend expects in X-API-Key.
const std::string& backend_api_key();
// The product site's HTTPS origin followed by "/api".
const std::string& backend_api_base_default();
// The product site's origin, where the browser sign-in page lives.
const std::string& site_origin();
// The community match-data service's API, assets and bucket hosts, then its
// domain: the only hosts the interface may reach through the bridge.
const std::vector<std::string>& http_bridge_hosts();

// QUILLMARSH_API_BASE without trailing slashes, read once per process;
// the build's default when unset, empty or only slashes.
const std::string& api_base_url();
// The same rule for a given variable value (nothing: unset).
std::string api_base_from(std::optional<std::string_view> variable);

}  // namespace qm::backend

/*
 * Supplies the build's settings and the backend's base URL. Each accessor fills a function-local
 * static on first use, so the returned references stay valid and initialization is thread-safe.
 * Only the base URL can be changed at run time, through an environment variable that api_base_from
 * cleans up.
 */
#include "backend/config.h"

#include <cstdlib>

#include "backend/http_client.h"
#include "util/utf8.h"
#include "backend_build_config.h"
#include "util/product_hosts.h"

namespace qm::backend {
namespace {

// Empty items are dropped, so "a;;b;" gives "a" and "b". The items are copied and do not refer to
// the input.
std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    std::size_t cut = text.find(';');
    std::string_view item = text.substr(0, cut);
    if (!item.empty()) out.emplace_back(item);
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return out;
}

}  // namespace

const std::string& backend_api_key() {
  static const std::string key = QM_BUILD_API_KEY;
  return key;
}

const std::string& backend_api_base_default() {
  static const std::string base(kApiBaseDefault);
  return base;
}

const std::string& site_origin() {
  static const std::string origin(kSiteOrigin);
  return origin;
}

const std::vector<std::string>& http_bridge_hosts() {
  static const std::vector<std::string> hosts = split_list(kHttpBridgeHosts);
  return hosts;
}

std::string api_base_from(std::optional<std::string_view> variable) {
  if (!variable) return backend_api_base_default();
  std::string_view value = *variable;
  // A value that is not valid UTF-8 is altered by the lossy conversion, so the comparison fails
  // and the build's default is used.
  if (utf8_lossy(value) != value) return backend_api_base_default();
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  if (value.empty()) return backend_api_base_default();
  return std::string(value);
}

// The environment is read in the initializer only, so setting the variable after the first call
// has no effect.
const std::string& api_base_url() {
  static const std::string base = [] {
    const char* value = std::getenv("QUILLMARSH_API_BASE");
    return api_base_from(value ? std::optional<std::string_view>(value) : std::nullopt);
  }();
  return base;
}

}  // namespace qm::backend

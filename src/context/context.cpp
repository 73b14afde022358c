/*
 * Assembles the AppContext that the shell is built from, using build-time constants, the linked
 * icon and the asset table. generate_context fills in the plain values first, then creates the
 * access list and the asset store as shared objects, and last wraps them in the two handlers the
 * shell calls. The handlers hold their own references to those objects, so they keep working after
 * the context has been moved or destroyed. A URL or version that does not parse ends the build
 * with an error instead of a partial context.
 */
#include "context/context.h"

#include <charconv>

#include "context/asset_protocol.h"
#include "context/csp.h"
#include "diag/diag_init.h"
#include "shell/operations.h"
#include "util/product_hosts.h"

// The icon's bytes lie between these two linked symbols; the second marks the position just past
// the last byte.
extern "C" const unsigned char qm_window_icon_rgba[];
extern "C" const unsigned char qm_window_icon_rgba_end[];

namespace qm::context {
namespace {

// One version and one product name for the whole program.
constexpr const char* kProductName = diag::kProductName;
const char* const kVersion = diag::kAppVersion;
constexpr const char* kIdentifier = "com.quillmarsh.rarivuzaz";
constexpr const char* kDevServer = "http://localhost:1420/";
constexpr const char* kDeepLinkScheme = "quillmarsh-desktop";
constexpr int kWindowIconSize = 32;

Result<DevServerUrl> parse_url(std::string_view text) {
  DevServerUrl url;
  auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return Errf("invalid URL: {}", text);
  url.scheme = std::string(text.substr(0, scheme_end));
  std::string_view rest = text.substr(scheme_end + 3);
  auto path_at = rest.find('/');
  // With no slash path_at is npos, so substr takes the whole rest as the authority and the path
  // becomes "/". The host below relies on the same behaviour when there is no colon.
  std::string_view authority = rest.substr(0, path_at);
  url.path = path_at == std::string_view::npos ? "/" : std::string(rest.substr(path_at));
  auto colon = authority.rfind(':');
  url.host = std::string(authority.substr(0, colon));
  if (url.host.empty()) return Errf("invalid URL: {}", text);
  if (colon != std::string_view::npos) {
    std::string_view port = authority.substr(colon + 1);
    auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), url.port);
    // from_chars stops at the first character that is not part of a number, so the end pointer
    // must be checked to reject "80x". An empty port fails through ec, and a minus sign is parsed,
    // which is why the lower bound is tested.
    if (ec != std::errc() || ptr != port.data() + port.size() || url.port <= 0 || url.port > 65535)
      return Errf("invalid URL: {}", text);
  } else {
    url.port = url.scheme == "https" ? 443 : 80;
  }
  return url;
}

Json facility_settings() {
  Json deep_link = Json::object();
  deep_link["desktop"] = Json{{"schemes", Json::array({kDeepLinkScheme})}};
  Json updater = Json::object();
  updater["endpoints"] = Json::array({std::string(kUpdateHost) + "/rarivuzaz/latest.json"});
  updater["pubkey"] = QM_UPDATER_PUBKEY;
  updater["windows"] = Json{{"installMode", "passive"}};
  Json out = Json::object();
  out["deep-link"] = std::move(deep_link);
  out["updater"] = std::move(updater);
  return out;
}

shell::WindowIcon window_icon() {
  shell::WindowIcon icon;
  icon.width = kWindowIconSize;
  icon.height = kWindowIconSize;
  // The byte count comes from the linked symbols but the dimensions from kWindowIconSize, so an
  // icon of another size needs the constant changed with it.
  icon.rgba.assign(qm_window_icon_rgba, qm_window_icon_rgba_end);
  return icon;
}

}  // namespace

Result<AppContext> generate_context(EmbeddedAssetStore assets) {
  AppContext context;
  context.product_name = kProductName;
  context.version = kVersion;
  context.identifier = kIdentifier;
  CspHosts hosts = csp_build_hosts();
  context.csp = csp_release_policy(hosts);
  context.dev_csp = csp_development_policy(hosts);
  context.dev_url = TRY(parse_url(kDevServer));
  context.frontend_dist = "../dist";
  context.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                          "icons/icon.ico"};
  context.asset_scope_allow = {"**"};
  context.facilities = facility_settings();
  context.deep_link_schemes = {kDeepLinkScheme};
  // The same version text is kept as a string above and parsed here, so a kVersion that
  // semver_parse rejects makes the whole context fail.
  context.package = {kProductName, TRY(semver_parse(kVersion)), "you",
                     "The Official standalone Quillmarsh Desktop Rarivuzaz", kProductName};
  context.default_icon = window_icon();
  auto access = std::make_shared<const AccessList>(access_list_build());
  context.access_list = access;
  // This copies the store object, which is just a pointer; the table itself is shared and must
  // live as long as the handler.
  auto store = std::make_shared<const EmbeddedAssetStore>(assets);
  store->setup();
  context.asset_store = store;

  // A release build serves the release policy; the development policy is
  // for a build that loads the interface from the development server.
  context.assets = [store, policy = context.csp](std::string_view path) { return asset_serve(*store, policy, path); };
  context.shell_operations = shell::shell_operation_handler(
      {kProductName, kVersion, kIdentifier},
      [access](std::string_view command, const shell::CallingWindow& window, const Json& args) {
        return access_check(*access, command, window, args);
      });
  return context;
}

Result<AppContext> context_thread_main(EmbeddedAssetStore assets) { return generate_context(assets); }

EmbeddedAssetStore embedded_asset_store() { return EmbeddedAssetStore(embedded_asset_table()); }

}  // namespace qm::context

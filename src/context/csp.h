#pragma once
// The interface's content-security policy: the configured release and
// development texts, and the step that fits a served page's script hashes
// and nonces into it.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::context {

// Outside hosts the interface may reach; settings of the build.
struct CspHosts {
  std::string site_domain;              // the product's web site, bare domain
  std::string game_assets_host;         // game art and icons
  std::string game_assets_bucket_host;  // the same service's asset bucket
  std::string steam_static_domain;      // every subdomain of it is allowed
  std::string steam_legacy_cdn_host;
  std::string match_data_api_host;      // the public match-data service
  // Services the environment moved elsewhere (util/outside_origins.h):
  // origins the page's pictures come from instead.
  std::vector<std::string> moved_origins;
};

CspHosts csp_build_hosts();
std::string csp_release_policy(const CspHosts& hosts);
// The release policy plus a local development page in frames.
std::string csp_development_policy(const CspHosts& hosts);

// Placeholders a page may hold where the shell should put a fresh nonce.
inline constexpr std::string_view kScriptNoncePlaceholder = "__QM_CSP_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__QM_CSP_STYLE_NONCE__";

using CspDirectives = std::vector<std::pair<std::string, std::vector<std::string>>>;
CspDirectives csp_parse(std::string_view policy);
std::string csp_join(const CspDirectives& directives);

struct ServedPage {
  std::string body;
  std::string policy;  // the Content-Security-Policy header
};

// Replaces nonce placeholders in the page with fresh random numbers and adds
// 'self', the nonces and the hashes to script-src (style-src likewise).
ServedPage csp_serve_page(std::string_view policy, std::span<const std::string> script_hashes,
                          std::span<const std::string> style_hashes, std::string body,
                          const std::function<std::uint64_t()>& random);

// The system's random source, for nonces.
std::uint64_t csp_random_nonce();

}  // namespace qm::context

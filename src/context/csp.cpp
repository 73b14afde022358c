/*
 * Builds the content-security policy text and adapts it to each served page. csp_build_hosts
 * gathers the hosts, and csp_release_policy lays them out as ordered directives that csp_join
 * turns into text. For a page, csp_serve_page parses that text again, swaps the nonce placeholders
 * in the body for random numbers, adds the same numbers and the script hashes to the directives
 * and joins them. Body and policy must be sent as a pair, since the nonces in one are listed in
 * the other.
 */
#include "context/csp.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>

#include "shell/shell.h"
#include "util/outside_origins.h"
#include "util/product_hosts.h"

namespace qm::context {
namespace {

std::string https(std::string_view host) { return fmt::format("https://{}", host); }

std::vector<std::string> replace_nonces(std::string& body, std::string_view placeholder,
                                        const std::function<std::uint64_t()>& random) {
  std::vector<std::string> nonces;
  // Each occurrence gets its own number, and the search resumes after the inserted digits. The
  // body is changed in place, and the returned list holds the numbers in page order.
  for (std::size_t at = body.find(placeholder); at != std::string::npos; at = body.find(placeholder, at)) {
    std::string nonce = std::to_string(random());
    body.replace(at, placeholder.size(), nonce);
    at += nonce.size();
    nonces.push_back(std::move(nonce));
  }
  return nonces;
}

void add_sources(CspDirectives& directives, std::string_view name, const std::vector<std::string>& nonces,
                 std::span<const std::string> hashes) {
  // With nothing to add the directive stays as it was, and a missing one is not created.
  if (nonces.empty() && hashes.empty()) return;
  auto it = std::find_if(directives.begin(), directives.end(), [&](const auto& d) { return d.first == name; });
  if (it == directives.end()) {
    directives.emplace_back(std::string(name), std::vector<std::string>{});
    // emplace_back may move the vector's storage, so the iterator is taken afresh.
    it = std::prev(directives.end());
  }
  auto& sources = it->second;
  // Once script-src exists, browsers no longer fall back to default-src for scripts, so 'self' has
  // to be repeated here or the program's own script files would be blocked.
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end()) sources.emplace_back("'self'");
  for (const auto& nonce : nonces) sources.push_back(fmt::format("'nonce-{}'", nonce));
  // Hashes already carry their quotes and "sha256-" prefix from the asset build, so they go in
  // unchanged, while bare nonces are wrapped above.
  sources.insert(sources.end(), hashes.begin(), hashes.end());
}

}  // namespace

CspHosts csp_build_hosts() {
  CspHosts hosts{std::string(kSiteDomain),        std::string(kGameAssetsHost),     std::string(kGameAssetsBucketHost),
                 std::string(kSteamStaticDomain), std::string(kSteamLegacyCdnHost), std::string(kMatchDataApiHost)};
  const std::string built[] = {https(kGameAssetsHost), https(kGameAssetsBucketHost), std::string(kSiteOrigin)};
  // An origin is added only if it differs from the built-in ones and is not listed yet. Settings
  // left at their defaults add nothing, and two services moved to the same origin add it once.
  for (const std::string& origin : {game_assets_origin(), game_assets_bucket_origin(), site_origin_setting()})
    if (std::find(std::begin(built), std::end(built), origin) == std::end(built) &&
        std::find(hosts.moved_origins.begin(), hosts.moved_origins.end(), origin) == hosts.moved_origins.end())
      hosts.moved_origins.push_back(origin);
  return hosts;
}

std::string csp_release_policy(const CspHosts& h) {
  // The local-file scheme is how clip media reach the page; the command
  // channel is a script message handler, so it needs no source here.
  std::string files = shell::kFileOrigin;
  std::string site = https(h.site_domain);
  // A wildcard host matches subdomains but not the bare domain, so both forms are listed where
  // both are wanted.
  std::string site_any = fmt::format("https://*.{}", h.site_domain);
  CspDirectives d{
      {"default-src", {"'self'"}},
      {"img-src",
       {"'self'", files, "data:", https(h.game_assets_host), https(h.game_assets_bucket_host),
        fmt::format("https://*.{}", h.steam_static_domain), https(h.steam_legacy_cdn_host), site, site_any}},
      {"media-src", {"'self'", files, "http://127.0.0.1:*"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"connect-src", {"'self'", https(h.match_data_api_host), site, site_any, fmt::format("wss://{}", h.site_domain)}},
      {"frame-src", {site, site_any}},
  };
  // img-src is picked by its position in the list above; a directive inserted before it must
  // change this index.
  auto& pictures = d[1].second;
  pictures.insert(pictures.end(), h.moved_origins.begin(), h.moved_origins.end());
  return csp_join(d);
}

std::string csp_development_policy(const CspHosts& hosts) {
  // csp_join writes no closing semicolon, so the added text becomes one more source of the last
  // directive. That directive must therefore remain frame-src.
  return csp_release_policy(hosts) + " http://localhost:3000";
}

// Splits on semicolons, then on spaces: "default-src 'self'; img-src data:" gives two entries with
// one source each. Empty parts are dropped, and a repeated directive stays as a separate entry.
CspDirectives csp_parse(std::string_view policy) {
  CspDirectives out;
  std::size_t start = 0;
  // The test allows start to equal the size, as it does after a trailing semicolon; substr then
  // yields an empty part and the loop ends.
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    std::string_view part = policy.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < part.size()) {
      while (i < part.size() && part[i] == ' ') ++i;
      std::size_t j = i;
      while (j < part.size() && part[j] != ' ') ++j;
      if (j > i) words.emplace_back(part.substr(i, j - i));
      i = j;
    }
    if (!words.empty()) out.emplace_back(words.front(), std::vector<std::string>(words.begin() + 1, words.end()));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

std::string csp_join(const CspDirectives& directives) {
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& source : sources) {
      out += ' ';
      out += source;
    }
  }
  return out;
}

ServedPage csp_serve_page(std::string_view policy, std::span<const std::string> script_hashes,
                          std::span<const std::string> style_hashes, std::string body,
                          const std::function<std::uint64_t()>& random) {
  CspDirectives directives = csp_parse(policy);
  // Inline-script hashes were computed at build time from the text between the tags, so a
  // placeholder belongs in a tag's attribute; replacing one inside hashed script text would make
  // its hash stop matching.
  auto script_nonces = replace_nonces(body, kScriptNoncePlaceholder, random);
  auto style_nonces = replace_nonces(body, kStyleNoncePlaceholder, random);
  add_sources(directives, "script-src", script_nonces, script_hashes);
  // Browsers ignore 'unsafe-inline' in a directive that also holds a nonce or hash. The release
  // policy's inline styles therefore keep working only while a page has no style placeholder and
  // no style hashes are passed.
  add_sources(directives, "style-src", style_nonces, style_hashes);
  return {std::move(body), csp_join(directives)};
}

std::uint64_t csp_random_nonce() {
  std::random_device device;
  // Each draw supplies 32 bits, so one is shifted up to fill the upper half of the 64-bit nonce.
  return (static_cast<std::uint64_t>(device()) << 32) | device();
}

}  // namespace qm::context

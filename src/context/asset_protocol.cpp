/*
 * Turns a request path into a response from the embedded asset table. asset_serve takes an ordered
 * list of keys from asset_candidates and answers with the first one the store can decompress. An
 * HTML hit passes through csp_serve_page, which returns the body and a policy header that belong
 * together; other files go out as decompressed. No state is kept between calls, and an empty
 * result means that even /index.html could not be read.
 */
#include "context/asset_protocol.h"

#include "context/csp.h"
#include "diag/log.h"

namespace qm::context {
namespace {

constexpr std::string_view kTarget = QM_TARGET("context::assets");

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' that does not start a valid escape stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound keeps both digits inside the text: "%2F" has size 3, so at index 0 the test is 2 <
    // 3 and the result is 2 * 16 + 15 = 47, a slash. "%2" fails the test and is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        // With the loop's own step this passes the whole escape, so decoded output is not decoded
        // again: "%2541" gives "%41".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}


}  // namespace

std::string_view asset_content_type(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},     {".js", "text/javascript"}, {".css", "text/css"},
      {".svg", "image/svg+xml"},  {".png", "image/png"},      {".webp", "image/webp"},
      {".woff2", "font/woff2"},   {".woff", "font/woff"},     {".ogg", "audio/ogg"},
      {".txt", "text/plain"},     {".json", "application/json"},
  };
  // The comparison is case-sensitive, and a key ending in ".json" does not match ".js" because the
  // whole ending must agree.
  for (const auto& [extension, type] : kTypes)
    if (key.ends_with(extension)) return type;
  return "application/octet-stream";
}

std::vector<std::string> asset_candidates(std::string_view request_path) {
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (path.empty()) return {"/index.html"};
  std::string key = "/" + path;
  // For "/settings/" the order is /settings, /settings.html, /settings/index.html, /index.html.
  // The exact file must come first and the index page last, or the fallback would hide real files.
  return {key, key + ".html", key + "/index.html", "/index.html"};
}

std::optional<shell::AssetResponse> asset_serve(const EmbeddedAssetStore& store, std::string_view policy,
                                                std::string_view request_path) {
  std::vector<std::string> candidates = asset_candidates(request_path);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::string& key = candidates[i];
    std::optional<std::string> bytes = store.get(key);
    if (!bytes) {
      if (i + 1 < candidates.size()) log::debug(kTarget, "asset {} not found, trying {}", key, candidates[i + 1]);
      continue;
    }
    shell::AssetResponse response;
    // The type follows the key that matched, not the requested path: a missing "/a.png" answered
    // by the index page goes out as text/html.
    response.mime = std::string(asset_content_type(key));
    if (key.ends_with(".html")) {
      std::vector<std::string> hashes = store.script_hashes(key);
      ServedPage page = csp_serve_page(policy, hashes, {}, std::move(*bytes), csp_random_nonce);
      response.body = std::move(page.body);
      response.headers.emplace_back("Content-Security-Policy", std::move(page.policy));
    } else {
      response.body = std::move(*bytes);
    }
    return response;
  }
  log::warn(kTarget, "asset table has no index page; nothing to answer {}", request_path);
  return std::nullopt;
}

}  // namespace qm::context

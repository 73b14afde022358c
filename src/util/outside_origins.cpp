/*
 * Reads each service's origin from the environment on every call, with no caching. The value
 * passes through origin_or, which accepts it only if is_plain_origin does and otherwise returns
 * the built-in host's origin.
 */
#include "util/outside_origins.h"

#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

#include "util/product_hosts.h"

namespace qm {
namespace {

// Unset and empty variables both give an empty view, which is no plain origin and so selects the
// fallback. The view points into the environment's own storage.
std::string_view variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::string_view(value) : std::string_view();
}

}  // namespace

bool is_plain_origin(std::string_view origin) {
  std::string_view rest;
  if (origin.starts_with("https://")) rest = origin.substr(8);
  else if (origin.starts_with("http://")) rest = origin.substr(7);
  else return false;
  const std::size_t colon = rest.find(':');
  // Without a colon, `colon` is npos and the host is all of `rest`, so a "/" or "@" there fails
  // the character check.
  const std::string_view host = rest.substr(0, colon);
  if (host.empty()) return false;
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  if (colon == std::string_view::npos) return true;
  const std::string_view port = rest.substr(colon + 1);
  if (port.empty() || port.size() > 5) return false;
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string origin_or(std::string_view value, std::string_view fallback) {
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  // The copy is needed because callers pass a temporary formatted string as `fallback`.
  return std::string(is_plain_origin(value) ? value : fallback);
}

std::string game_assets_origin() {
  return origin_or(variable(kGameAssetsBaseVariable), fmt::format("https://{}", kGameAssetsHost));
}

std::string game_assets_bucket_origin() {
  return origin_or(variable(kGameAssetsBaseVariable), fmt::format("https://{}", kGameAssetsBucketHost));
}

std::string site_origin_setting() { return origin_or(variable(kSiteOriginVariable), kSiteOrigin); }

}  // namespace qm

#include "platform/opener.h"

#include <cctype>

#include "platform/spawn.h"
#include "util/text.h"

namespace qm::platform {

std::optional<std::string> url_scheme(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  std::string_view scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return to_lower_ascii(scheme);
}

Result<void> open_url(std::string_view url) {
  auto scheme = url_scheme(url);
  if (!scheme || (*scheme != "http" && *scheme != "https"))
    return Err("only http and https addresses are opened");
  return spawn_detached({"xdg-open", std::string(url)});
}

Result<void> open_path(const std::filesystem::path& path) {
  std::error_code ec;
  // An absolute path starts with "/", so the opener never reads it as an
  // option.
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return Errf("cannot resolve {}: {}", path.string(), ec.message());
  return spawn_detached({"xdg-open", absolute.string()});
}

}  // namespace qm::platform

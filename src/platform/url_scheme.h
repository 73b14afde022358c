#pragma once
// Deep links: this program becomes the desktop's handler of a URL scheme
// through a .desktop file in $XDG_DATA_HOME/applications and xdg-mime.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::platform {

// The scheme of a URL in lower case ("https"), or nothing when the text
// does not begin with one.
std::optional<std::string> url_scheme(std::string_view url);

// True for http and https addresses: the only ones the program hands to
// the browser.
bool is_web_url(std::string_view url);

std::filesystem::path url_scheme_entry_path(std::string_view scheme);

// Writes the handler entry (the link is passed as the program's argument)
// and makes it the default for x-scheme-handler/<scheme>.
Result<void> url_scheme_register(std::string_view scheme, const std::filesystem::path& program);

}  // namespace qm::platform

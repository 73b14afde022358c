#pragma once
// Hands a web address or a local file to the desktop's default handler
// (xdg-open), as one argument, without a shell.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::platform {

// The scheme of a URL in lower case ("https"), or nothing when the text
// does not begin with a scheme.
std::optional<std::string> url_scheme(std::string_view url);

// Opens an http or https URL in the default browser; any other scheme is
// refused, so outside text can never reach a file or a program handler.
Result<void> open_url(std::string_view url);

// Opens a file or folder with its default application.
Result<void> open_path(const std::filesystem::path& path);

}  // namespace qm::platform

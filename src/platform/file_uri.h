#pragma once
// The file:// URI of a local path, the form the desktop exchanges files in
// (clipboard entries, file-manager requests).
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::platform {

// "file:///home/me/My%20Clips/a.mp4" for "/home/me/My Clips/a.mp4": every
// byte outside the URI's unreserved set percent-encoded, UTF-8 included. A
// relative path is taken from the current folder. Fails only for a path
// with a NUL or one the system cannot make absolute.
Result<std::string> file_uri_of(std::string_view path);

}  // namespace qm::platform

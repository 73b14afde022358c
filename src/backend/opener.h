#pragma once
// Hands an address to the user's browser, or a file or folder to the file
// manager. Fire and forget: a failure is logged and never reaches the
// caller. No scheme or existence check is made here; callers that need one
// make it first.
#include <string_view>

#include "handle/app_handle.h"

namespace qm::backend {

void open_url_in_browser(const shell::AppHandle& app, std::string_view url);
void open_path_in_shell(const shell::AppHandle& app, std::string_view path);

}  // namespace qm::backend

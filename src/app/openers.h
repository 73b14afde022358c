#pragma once
// Opening addresses and files from the program: only http and https
// addresses reach the browser, files go to their default application, and
// no text ever passes through a shell. Failures are logged, never returned.
#include <filesystem>
#include <string_view>

#include "shell/app_handle.h"

namespace qm::app {

void open_url_in_browser(const shell::AppHandle& app, std::string_view url);
void open_path_in_shell(const std::filesystem::path& path);

}  // namespace qm::app

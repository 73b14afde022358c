#pragma once
// Downloads the interface starts (the developer console's log export) go
// to the user's download folder under the name the page suggests, never
// replacing a file: a taken name gets "-2", "-3"… before its extension.
// Only a window holding the bridge may download; any other view's
// download (an ad surface's page) is cancelled.
#include <filesystem>
#include <memory>
#include <string_view>

namespace qm::shell {

struct AppCore;

// The page's suggested name reduced to one safe file name: its last path
// component, without control characters; "download" when nothing usable
// is left.
std::string download_file_name(std::string_view suggested);

// The first of folder/name, folder/stem-2.ext, folder/stem-3.ext… that
// does not exist.
std::filesystem::path download_free_path(const std::filesystem::path& folder, std::string_view suggested);

// Connects the web context's download signal. Main thread.
void downloads_install(const std::shared_ptr<AppCore>& core);

}  // namespace qm::shell

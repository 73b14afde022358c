#pragma once
// The desktop's folder chooser: GTK's native chooser in folder mode, which
// goes through the desktop portal where one answers and is GTK's own dialog
// otherwise. It has no parent window, so the main window stays usable while
// it is open.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

// The chosen folder's path, or nothing for a cancel, a location without a
// local path, or any failure.
using FolderChosen = std::function<void(std::optional<std::string>)>;

// Main thread only, with the toolkit running. Opens the chooser at `initial`
// when that is an existing folder (else at the toolkit's default place) and
// returns at once; `done` runs once, on the main thread, when it closes.
// Without a display `done` runs before the return, with nothing.
void folder_pick(std::string_view title, const std::filesystem::path& initial, FolderChosen done);

}  // namespace qm::platform

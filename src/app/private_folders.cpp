/*
 * Closes the data folder tree first, then the program's part of the capture folder, and logs each
 * folder the platform reports as changed, with its earlier mode in octal.
 */
#include "app/private_folders.h"

#include <filesystem>
#include <vector>

#include "capture/store/capture_settings.h"
#include "diag/log.h"
#include "platform/data_dir.h"
#include "platform/private_files.h"

namespace qm::app {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTarget = QM_TARGET("app::private_folders");

void log_closed(const std::vector<platform::OpenedFolder>& closed) {
  for (const auto& [folder, mode] : closed)
    log::info(kTarget, "private files: {} was open to other users ({:04o}); closed to them", folder.string(), mode);
}

}  // namespace

void private_folders_close() {
  log_closed(platform::folders_make_private(platform::app_data_dir()));
  const fs::path capture = capture::capture_dir_resolve();
  // Paths compare by their text, so the default folder spelled another way counts as the user's
  // own and is left as it is.
  if (capture == capture::capture_dir_default())
    if (auto own = platform::folder_make_private(capture)) log_closed({*own});
  for (const fs::path& kept : {capture / "clips", capture / "matches", capture / "exported"})
    log_closed(platform::folders_make_private(kept));
}

}  // namespace qm::app

/*
 * Keeps the launch-at-login setting as a single desktop entry file. Nothing is cached: each call
 * works out the path again and goes to the disk, so edits by desktop tools count. Enabling writes
 * the entry with its switch on, and disabling deletes it.
 */
#include "platform/autostart.h"

#include <fstream>

#include "platform/data_dir.h"
#include "platform/desktop_entry.h"
#include "util/text.h"

namespace qm::platform {
namespace fs = std::filesystem;

fs::path autostart_entry_path() {
  // Without this check an empty base would give a path relative to the working directory.
  fs::path base = xdg_config_home();
  if (base.empty()) return {};
  return base / "autostart" / (std::string(kAppIdentifier) + ".desktop");
}

Result<bool> autostart_is_enabled() {
  fs::path path = autostart_entry_path();
  if (path.empty()) return Err("no configuration folder (HOME is not set)");
  std::ifstream in(path);
  // A file that cannot be opened for whatever reason counts as off, not as an error.
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view text = trim(line);
    if (text == "Hidden=true" || text == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

Result<void> autostart_enable(const fs::path& program, const std::vector<std::string>& args) {
  fs::path path = autostart_entry_path();
  if (path.empty()) return Err("no configuration folder (HOME is not set)");
  if (program.empty()) return Err("the program's own path is unknown");
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Built before anything is written, so arguments that cannot be expressed leave an existing
  // entry untouched.
  std::string exec = TRY(desktop_exec_line(argv));
  return desktop_entry_write(path, {{"Type", "Application"},
                                    {"Name", "Quillmarsh Rarivuzaz"},
                                    {"Exec", exec},
                                    {"Terminal", "false"},
                                    {"NoDisplay", "true"},
                                    {"X-GNOME-Autostart-enabled", "true"}});
}

Result<void> autostart_disable() {
  fs::path path = autostart_entry_path();
  if (path.empty()) return Err("no configuration folder (HOME is not set)");
  std::error_code ec;
  // A missing file leaves `ec` clear.
  fs::remove(path, ec);
  if (ec) return Errf("cannot remove {}: {}", path.string(), ec.message());
  return {};
}

}  // namespace qm::platform

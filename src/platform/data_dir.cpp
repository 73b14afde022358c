/*
 * Derives folders from environment variables, with the password database, the executable's
 * location and the current folder as fallbacks. xdg_base is the shared step: it returns an empty
 * path when it has no answer, and the app_ functions test for that to move on to their next
 * choice.
 */
#include "platform/data_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace qm::platform {
namespace fs = std::filesystem;

const char* env_nonempty(const char* name) {
  const char* value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}

namespace {

fs::path xdg_base(const char* variable, const char* home_suffix) {
  // A relative value is ignored, as the XDG rules ask: XDG_DATA_HOME=data counts as unset and
  // leads to ~/.local/share.
  if (const char* value = env_nonempty(variable); value && value[0] == '/') return value;
  fs::path home = home_dir();
  if (home.empty()) return {};
  return home / home_suffix;
}
}  // namespace

fs::path home_dir() {
  if (const char* home = env_nonempty("HOME")) return home;
  if (passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return {};
}

fs::path executable_path() {
  // The error_code overload reports a failed read in ec instead of throwing.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path{} : exe;
}

fs::path app_data_dir() {
  fs::path base;
  if (const char* local = env_nonempty("LOCALAPPDATA")) {
    base = local;
  } else if (fs::path xdg = xdg_base("XDG_DATA_HOME", ".local/share"); !xdg.empty()) {
    base = xdg;
  } else if (fs::path exe = executable_path(); !exe.empty() && exe.has_parent_path()) {
    base = exe.parent_path();
  } else {
    base = ".";
  }
  // operator/ adds a separator only when the base lacks one.
  return base / kDataFolderName;
}

fs::path xdg_config_home() { return xdg_base("XDG_CONFIG_HOME", ".config"); }
fs::path xdg_data_home() { return xdg_base("XDG_DATA_HOME", ".local/share"); }

fs::path app_config_dir() {
  fs::path base = xdg_base("XDG_CONFIG_HOME", ".config");
  // The identifier then sits inside the data folder:
  // /opt/q/quillmarsh-companion/com.quillmarsh.rarivuzaz for a program in /opt/q when LOCALAPPDATA
  // is unset.
  if (base.empty()) base = app_data_dir();
  return base / kAppIdentifier;
}

fs::path app_local_data_dir() {
  fs::path base = xdg_base("XDG_DATA_HOME", ".local/share");
  if (base.empty()) base = app_data_dir();
  return base / kAppIdentifier;
}

}  // namespace qm::platform

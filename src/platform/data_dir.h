#pragma once
// Where the program keeps its files. Every call computes the path afresh and
// never creates anything: each user makes the folders it needs.
#include <filesystem>

namespace qm::platform {

inline constexpr const char* kDataFolderName = "quillmarsh-companion";
inline constexpr const char* kAppIdentifier = "com.quillmarsh.rarivuzaz";

// LOCALAPPDATA when set and not empty (used unchanged), else $XDG_DATA_HOME,
// else ~/.local/share, else the executable's folder, else "."; then
// "quillmarsh-companion" appended.
std::filesystem::path app_data_dir();

// The running executable, or empty when it cannot be read.
std::filesystem::path executable_path();

// $XDG_CONFIG_HOME (else ~/.config) followed by the application identifier:
// the shell's per-user folder for the window-state file.
std::filesystem::path app_config_dir();

// $XDG_DATA_HOME (else ~/.local/share) followed by the application
// identifier: the shell's local data folder (the updater stages there).
std::filesystem::path app_local_data_dir();

// $XDG_CONFIG_HOME (else ~/.config) and $XDG_DATA_HOME (else
// ~/.local/share); empty when neither the variable nor a home is known.
std::filesystem::path xdg_config_home();
std::filesystem::path xdg_data_home();

// The value of an environment variable, or null when it is unset or empty.
const char* env_nonempty(const char* name);

// The user's home folder ($HOME, else the password database), or empty.
std::filesystem::path home_dir();

}  // namespace qm::platform

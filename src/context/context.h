#pragma once
// Everything fixed at build time that the shell is built from: identity,
// version, the interface's assets and their policy, the deep-link scheme.
#include <optional>
#include <string>
#include <vector>

#include "shell/icon.h"
#include "shell/shell.h"

namespace qm::context {

struct AppContext {
  std::string product_name = "quillmarsh-companion";
  std::string version = "1.0.4";
  std::string identifier = "com.quillmarsh.rarivuzaz";
  std::vector<std::string> deep_link_schemes{"quillmarsh-desktop"};
  // 32 by 32 RGBA; the windows and the tray show it.
  std::optional<shell::IconImage> default_window_icon;
  shell::AssetHandler assets;
  shell::ShellOperationHandler shell_operations;
};

// Built once, on a thread with a large stack; reads nothing at run time.
AppContext generate_context();

}  // namespace qm::context

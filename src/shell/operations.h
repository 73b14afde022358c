#pragma once
// The shell's built-in operations, called from the page as
// "shell:<facility>|<operation>" (for example "shell:window|minimize"). They
// act on the calling window. A gate decides first whether the call may run
// at all.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::shell {

struct PackageInfo {
  std::string name;
  std::string version;
  std::string identifier;
};

// true: run it; false: no facility has this operation ("not found"); an
// error: the refusal text the call fails with.
using OperationGate =
    std::function<Result<bool>(std::string_view command, const CallingWindow& window, const Json& args)>;

ShellOperationHandler shell_operation_handler(PackageInfo info, OperationGate gate);

// The operations this shell carries out, "window|minimize" and so on.
std::vector<std::string> shell_operation_names();

}  // namespace qm::shell

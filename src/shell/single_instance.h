#pragma once
// The single-instance facility. At build time a launch that finds another
// instance holding the primary lock hands its arguments and working folder
// to it and ends; the primary instance answers hand-overs once it says it
// is ready, and runs the callback on its main thread for each of them.
#include <functional>
#include <string>
#include <vector>

#include "shell_interface/app_handle.h"
#include "shell/shell.h"
#include "util/result.h"

namespace qm::shell {

using SecondInstanceCallback =
    std::function<void(const AppHandle& app, std::vector<std::string> args, std::string cwd)>;

void single_instance_facility(ShellBuilder& builder, SecondInstanceCallback callback);

// Starts answering hand-overs (once; later calls do nothing). Waiting
// launches are released by this.
Result<void> single_instance_signal_ready(const AppHandle& app);

}  // namespace qm::shell

#pragma once
// What the shell knows about the desktop around its windows: the monitors,
// the active window of any application, the program's resource folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shell/window.h"
#include "util/result.h"

namespace qm::shell {

struct Monitor {
  std::optional<std::string> name;
  Rect rect;   // the whole monitor
  Rect work;   // the part not covered by panels
  double scale = 1.0;
};

// In the display's order; empty without a display.
std::vector<Monitor> monitors();
// The monitor the display calls primary, when it names one.
std::optional<Monitor> primary_monitor();

// The X11 id of the window that has the keyboard focus (any application),
// 0 when none is known.
std::uint64_t foreground_window();
// Asks the window manager to give the focus to that window.
void activate_window(std::uint64_t x11_id);

// The version of the web runtime the views run on ("2.42.5"), or why it
// cannot be used.
Result<std::string> web_runtime_version();

// The folder of resources shipped with the program: the executable's own
// folder.
Result<std::filesystem::path> resource_dir();

// The resource folder as the start-up found it (none when it could not),
// for lookups of programs shipped beside us. Set once; any thread.
void set_resource_dir_slot(std::optional<std::filesystem::path> dir);
std::optional<std::filesystem::path> resource_dir_slot();

// Whether web views created from now on may use the GPU.
void set_hardware_acceleration(bool enabled);
bool hardware_acceleration();

}  // namespace qm::shell

#pragma once
// The programs' windows on the X desktop, front to back, for choosing a
// program by its window: the game's window, the programs an audio source
// records.
//
// With an EWMH window manager the list is its stacking list
// (_NET_CLIENT_LIST_STACKING), so minimised windows are in it; without one,
// the mapped top-level windows of the root window (XQueryTree). Utility,
// toolbar, dock, desktop, menu, splash and notification windows are left
// out, as are windows that name no process (_NET_WM_PID) or whose process
// cannot be read.
#include <cstdint>
#include <string>
#include <vector>

#include "util/result.h"

namespace qm::platform {

struct DesktopWindow {
  std::uint32_t id = 0;   // the X window
  std::uint32_t pid = 0;  // _NET_WM_PID
  // _NET_WM_NAME, else WM_NAME (Latin-1 turned into UTF-8); the bytes of a
  // UTF-8 title are passed on unchecked.
  std::string title;
  std::string instance;    // WM_CLASS: the instance name
  std::string class_name;  // WM_CLASS: the class, the program's product name
  std::string program_path;  // program_path(pid)
};

// Fails as a whole when no X display answers.
Result<std::vector<DesktopWindow>> desktop_windows();

}  // namespace qm::platform

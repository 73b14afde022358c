#pragma once
// The main window "main": built hidden, revealed when the interface reports
// it has loaded or by a fallback four seconds later, never taking the focus.
#include <string_view>

#include "shell/app_handle.h"

namespace qm::app {

inline constexpr const char* kMainWindowLabel = "main";

shell::WindowPtr main_window_show_or_build(const shell::AppHandle& app);
void main_window_reveal(const shell::AppHandle& app, std::string_view reason);
void main_window_bring_to_front(shell::Window& window);

// True when any argument, the program path included, is exactly "--hidden".
bool launched_hidden(const std::vector<std::string>& args);

bool main_window_present();
bool frontend_reported_ready();
void set_frontend_reported_ready();

}  // namespace qm::app

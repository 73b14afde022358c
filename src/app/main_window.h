#pragma once
// The main window "main": built hidden, revealed when the interface reports
// it has loaded or by a fallback four seconds later, never taking the focus.
// Closing it to the tray destroys it; the next request builds it again.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell_interface/app_handle.h"
#include "shell/window.h"

namespace qm::app {

inline constexpr const char* kMainWindowLabel = "main";

// Shows the main window, or builds it when there is none or its web view is
// dead. Nothing when the build failed (logged).
shell::WindowPtr main_window_show_or_build(const shell::AppHandle& app);

// The first call after a build shows the window; later ones only nudge the
// web view. Any thread.
void main_window_reveal(const shell::AppHandle& app, std::string_view reason);
// The fallback a build arms on the main loop: unless the build of
// `generation` was replaced, it reveals the window and, when the interface
// never reported ready, runs the web-view guard.
void main_window_reveal_fallback(const shell::AppHandle& app, std::uint64_t generation);

// Shows and raises the window without taking the keyboard focus from the
// application the user is in.
void main_window_bring_to_front(const shell::AppHandle& app, shell::Window& window);
void webview_visibility_nudge(shell::Window& window);

// A page's request for a new window: http and https go to the browser;
// the answer is always no.
bool popup_route_to_browser(const shell::AppHandle& app, const std::string& url);

// True when any argument, the program path included, is exactly "--hidden".
bool launched_hidden(const std::vector<std::string>& args);

// Read from the application's lifecycle state (app/lifecycle.h).
bool main_window_present(const shell::AppHandle& app);
void clear_main_window_present(const shell::AppHandle& app);
bool main_window_revealed(const shell::AppHandle& app);
bool frontend_reported_ready(const shell::AppHandle& app);
void set_frontend_reported_ready(const shell::AppHandle& app);
std::uint64_t window_build_generation(const shell::AppHandle& app);
std::uint64_t window_build_time_ms(const shell::AppHandle& app);
// The shell's build id of the current main window (0 before the first).
std::uint64_t main_window_build_id(const shell::AppHandle& app);

// The fallback's delay: four seconds; tests shorten it.
void set_reveal_fallback_delay(const shell::AppHandle& app, std::chrono::milliseconds delay);

}  // namespace qm::app

#pragma once
// What the application knows of its main window and its own end, kept in one
// managed object rather than in globals: a test builds a fresh handle and
// gets a fresh state with it. Every member is safe to read from any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>

#include "app/first_reveal.h"
#include "shell_interface/app_handle.h"

namespace qm::app {

struct AppLifecycle {
  // Set only by the exit routine, never cleared.
  std::atomic<bool> shutting_down{false};

  // The main window: present from its build until it is destroyed.
  std::atomic<bool> present{false};
  std::atomic<bool> revealed{false};
  std::atomic<bool> frontend_ready{false};
  std::atomic<bool> maximize_on_reveal{false};
  // Counts builds; a fallback armed for an older build does nothing.
  std::atomic<std::uint64_t> build_generation{0};
  std::atomic<std::uint64_t> build_time_ms{0};
  std::atomic<std::uint64_t> build_id{0};  // the shell's id of the current main window
  std::atomic<std::int64_t> reveal_fallback_delay_ms{4000};

  // Armed by the interface while a close must be held; cleared when the main
  // window is destroyed.
  std::atomic<bool> close_guard_armed{false};
  // One close of the main window that goes to the tray without a prompt.
  std::atomic<bool> close_hide_once{false};

  // When the main window's page was last loaded again after its web process
  // ended (steady clock, ms), and the least time between two such reloads.
  static constexpr std::int64_t kNeverReloaded = std::numeric_limits<std::int64_t>::min();
  std::atomic<std::int64_t> web_reload_at_ms{kNeverReloaded};
  std::atomic<std::int64_t> web_reload_spacing_ms{60'000};

  // Start-up work waiting for the main window's first reveal.
  FirstRevealQueue after_reveal;
};

// The application's lifecycle state, placed in its managed state on first use.
AppLifecycle& app_lifecycle(const shell::AppHandle& app);
std::shared_ptr<AppLifecycle> app_lifecycle_shared(const shell::AppHandle& app);

}  // namespace qm::app

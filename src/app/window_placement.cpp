/*
 * Works out where the main window may sit and moves it there. main_window_fit_to_monitor measures
 * the window, lets placement_choose_monitor pick a monitor and placement_fit pull the rectangle
 * into its area, then applies only what changed. Those two placement functions are plain geometry
 * on their arguments and touch no window. main_window_migrate_size stands apart: it rescales the
 * window's size and marks that in the settings, so that it is not repeated.
 */
#include "app/window_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "app/window_commands.h"
#include "diag/log.h"
#include "shell/window_state.h"
#include "store/app_store.h"

namespace qm::app {
namespace {

constexpr std::string_view kTarget = QM_ROOT_TARGET;

// The right and bottom edges are outside: with monitors at x = 0 and x = 1920, each 1920 wide, the
// point x = 1920 belongs to the second alone. The sums are made in 64 bits so that a far-off
// rectangle cannot overflow an int.
bool contains(const shell::Rect& r, std::int64_t x, std::int64_t y) {
  return x >= r.x && y >= r.y && x < std::int64_t(r.x) + r.width && y < std::int64_t(r.y) + r.height;
}

std::int64_t overlap_area(const shell::Rect& a, const shell::Rect& b) {
  std::int64_t left = std::max<std::int64_t>(a.x, b.x);
  std::int64_t top = std::max<std::int64_t>(a.y, b.y);
  std::int64_t right = std::min<std::int64_t>(std::int64_t(a.x) + a.width, std::int64_t(b.x) + b.width);
  std::int64_t bottom = std::min<std::int64_t>(std::int64_t(a.y) + a.height, std::int64_t(b.y) + b.height);
  // Without this return, rectangles apart on both axes would multiply two negative lengths into a
  // positive area.
  if (right <= left || bottom <= top) return 0;
  return (right - left) * (bottom - top);
}

std::string rect_text(const shell::Rect& r) { return fmt::format("{},{} {}x{}", r.x, r.y, r.width, r.height); }

int clamp_int(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

std::optional<std::size_t> placement_choose_monitor(const shell::Rect& visible,
                                                    const std::vector<shell::Monitor>& monitors,
                                                    const std::optional<shell::Monitor>& primary) {
  if (monitors.empty()) return std::nullopt;
  std::int64_t cx = std::int64_t(visible.x) + visible.width / 2;
  std::int64_t cy = std::int64_t(visible.y) + visible.height / 2;
  for (std::size_t i = 0; i < monitors.size(); ++i)
    if (contains(monitors[i].rect, cx, cy)) return i;
  // The centre lies on no monitor, for instance in a gap between two or past an edge.
  std::optional<std::size_t> best;
  std::int64_t best_area = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    std::int64_t area = overlap_area(visible, monitors[i].rect);
    // `area > 0` matters because best_area starts at 0: without it, a monitor that is not touched
    // at all would count as a match and hide the primary fallback.
    if (area > 0 && area >= best_area) {
      best = i;
      best_area = area;
    }
  }
  if (best) return best;
  if (primary) {
    // The result is an index into `monitors`, so the primary, a separate value, has to be found
    // there by its position.
    for (std::size_t i = 0; i < monitors.size(); ++i)
      if (monitors[i].rect.x == primary->rect.x && monitors[i].rect.y == primary->rect.y) return i;
  }
  return 0;
}

// The size is settled first because the position depends on it. For 800x600 at 3000,-50 in an area
// 0,0 1920x1040 the size stays, x is limited to 1920 - 800 = 1120 and y rises to 0. A width of
// 2500 would become 1920 and leave x = 0 as the one choice.
shell::Rect placement_fit(const shell::Rect& visible, const shell::Rect& area) {
  shell::Rect out;
  out.width = std::max(1, std::min(visible.width, area.width));
  out.height = std::max(1, std::min(visible.height, area.height));
  auto clamp_axis = [](int value, int start, int length, int size) {
    std::int64_t upper = std::int64_t(start) + length - size;
    // Happens only when the area's length is below 1, as the size is at least 1; std::clamp needs
    // its lower bound not to exceed the upper one.
    if (upper < start) return start;
    return static_cast<int>(std::clamp<std::int64_t>(value, start, upper));
  };
  out.x = clamp_axis(visible.x, area.x, area.width, out.width);
  out.y = clamp_axis(visible.y, area.y, area.height, out.height);
  return out;
}

void main_window_migrate_size(const shell::AppHandle& app, shell::Window& window) {
  auto store = app.state<store::AppStore>();
  // The marker is written right after this test, before the checks below, so a run that finds
  // nothing to convert uses up the one conversion too. Without a store nothing is marked or
  // resized.
  if (!store || store::settings_get(*store, "window_geometry_logical_v1")) return;
  (void)store::settings_set(*store, "window_geometry_logical_v1", "1");
  // With the error code this does not throw, and a failed check counts as no saved state.
  std::error_code ec;
  if (!std::filesystem::exists(shell::window_state_file(), ec)) return;
  double factor = window.scale_factor();
  if (!std::isfinite(factor) || std::abs(factor - 1.0) <= 0.01) return;
  if (window.is_maximized()) return;
  shell::Rect size = window.inner_size();
  auto scaled = [factor](int value) {
    // At a factor of 1.5, 1200x800 becomes 1800x1200. The clamp comes before the cast because
    // converting a double outside the integer's range is undefined.
    double v = std::round(value * factor);
    return static_cast<std::int64_t>(std::clamp(v, 0.0, 4294967295.0));
  };
  std::int64_t width = scaled(size.width), height = scaled(size.height);
  log::emit(log::Level::Info, kTarget, "migrated pre-DPI-aware window size to logical units",
            {log::F("scale", factor), log::F("from", fmt::format("{}x{}", size.width, size.height)),
             log::F("to", fmt::format("{}x{}", width, height))});
  window.set_size(clamp_int(width), clamp_int(height));
}

void main_window_fit_to_monitor(shell::Window& window, std::string_view why) {
  if (!window.alive() || window.is_maximized()) return;
  shell::Rect outer = window.outer_rect();
  auto monitors = shell::monitors();
  if (monitors.empty()) return;
  FrameInsets insets = window_frame_insets_read(window);
  shell::Rect visible{outer.x + insets.left, outer.y + insets.top, outer.width, outer.height};
  auto chosen = placement_choose_monitor(visible, monitors, shell::primary_monitor());
  if (!chosen) return;
  const shell::Monitor& monitor = monitors[*chosen];
  // An empty work area would make placement_fit shrink the window to 1x1, so the monitor's whole
  // rectangle stands in for it.
  const shell::Rect& area = (monitor.work.width > 0 && monitor.work.height > 0) ? monitor.work : monitor.rect;
  shell::Rect fitted = placement_fit(visible, area);
  if (fitted.x == visible.x && fitted.y == visible.y && fitted.width == visible.width &&
      fitted.height == visible.height)
    return;
  log::emit(log::Level::Info, kTarget, "window was off-screen or oversized; clamped to the monitor work area",
            {log::F("why", why), log::F("monitor", monitor.name.value_or("?")), log::F("scale", monitor.scale),
             log::F("from", rect_text(visible)), log::F("to", rect_text(fitted))});
  // Position was compared as the frame is seen, so the insets come off again before it is set:
  // with a left inset of 8, a fitted x of 0 means a window x of -8.
  if (fitted.width != visible.width || fitted.height != visible.height) window.set_size(fitted.width, fitted.height);
  if (fitted.x != visible.x || fitted.y != visible.y)
    window.set_position(clamp_int(std::int64_t(fitted.x) - insets.left), clamp_int(std::int64_t(fitted.y) - insets.top));
}

}  // namespace qm::app

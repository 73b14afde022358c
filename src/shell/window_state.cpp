/*
 * Keeps window geometry between runs as one JSON object with a member for each window label.
 * Saving reads the stored object, updates the entries of live windows and writes the whole back,
 * so readable entries of windows not open now are carried over. Restoring looks up a single label
 * and applies the members that pass their checks. Both must run on the main thread.
 */
#include "shell/window_state.h"

#include "platform/data_dir.h"
#include "platform/file_io.h"
#include "util/json.h"
#include "util/thread.h"

namespace qm::shell {
namespace fs = std::filesystem;

namespace {

// A missing file is an empty state; an unreadable one is an error.
Result<Json> read_state() {
  auto text = platform::read_text_file(window_state_file());
  if (!text) return Json::object();
  Json state = TRY(json_parse(*text));
  if (!state.is_object()) return Err("the window-state file does not hold an object");
  return state;
}

}  // namespace

fs::path window_state_file() { return platform::app_config_dir() / ".window-state.json"; }

Result<void> window_state_save(const AppHandle& app, unsigned flags) {
  QM_ASSERT_MAIN_THREAD();
  // A damaged file is replaced rather than left to block every later save.
  Json state = read_state().value_or(Json::object());
  for (const WindowPtr& window : app.windows()) {
    if (!window->alive()) continue;
    Json& entry = state[window->label()];
    // A new label starts as an empty object; an existing entry is updated in place, so properties
    // the flags leave out keep their recorded values.
    if (!entry.is_object()) entry = Json::object();
    bool normal = window->is_visible() && !window->is_maximized() && !window->is_minimized() &&
                  !window->is_fullscreen();
    if (normal) {
      Rect outer = window->outer_rect();
      if (flags & kStateSize) {
        entry["width"] = outer.width;
        entry["height"] = outer.height;
      }
      if (flags & kStatePosition) {
        entry["x"] = outer.x;
        entry["y"] = outer.y;
      }
    }
    if (flags & kStateDecorations) entry["decorated"] = window->is_decorated();
    if (flags & kStateFullscreen) entry["fullscreen"] = window->is_fullscreen();
  }
  return platform::write_file_replacing(window_state_file(), json_dump(state));
}

Result<void> window_state_restore(Window& window, unsigned flags) {
  QM_ASSERT_MAIN_THREAD();
  Json state = TRY(read_state());
  const Json* entry = json_member(state, window.label());
  if (!entry || !entry->is_object()) return {};
  if (flags & kStateDecorations)
    if (auto decorated = json_bool(*entry, "decorated")) window.set_decorations(*decorated);
  if (flags & kStateSize) {
    auto width = json_int(*entry, "width");
    auto height = json_int(*entry, "height");
    // Both numbers must be present and in range before the cast to int: a width of 99999 passes,
    // while 0 or 100000 leaves the size alone.
    if (width && height && *width > 0 && *height > 0 && *width < 100000 && *height < 100000)
      window.set_size(static_cast<int>(*width), static_cast<int>(*height));
  }
  if (flags & kStatePosition) {
    auto x = json_int(*entry, "x");
    auto y = json_int(*entry, "y");
    // Negative positions are accepted, down to -999999; with only one coordinate recorded the
    // window is not moved.
    if (x && y && *x > -1000000 && *x < 1000000 && *y > -1000000 && *y < 1000000)
      window.set_position(static_cast<int>(*x), static_cast<int>(*y));
  }
  // A recorded false changes nothing: this step can enter full screen but not leave it.
  if (flags & kStateFullscreen)
    if (json_bool(*entry, "fullscreen").value_or(false)) window.set_fullscreen(true);
  return {};
}

}  // namespace qm::shell

#pragma once
// A top-level window holding one web view. Window objects live on the main
// thread, and the methods that act on the toolkit check it (AppHandle posts
// work to it from elsewhere).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::shell {

struct WindowConfig {
  std::string label;
  std::string title = "Quillmarsh Rarivuzaz";
  std::string url;  // empty: the interface's index page
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  std::optional<int> x, y;
  bool visible = true;
  bool decorations = true;
  bool resizable = true;
  bool focus_on_show = true;
  bool with_bridge = true;   // the command channel is offered to this window's page
  bool automation = false;   // the view is handed to a WebDriver session
  // Called with the address a page asks to open in a new window; the new
  // window itself is always refused.
  std::function<void(const std::string& url)> on_new_window;
};

// The icon of every window that sets none: straight RGBA, rows from the top.
struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  bool valid() const {
    return width > 0 && height > 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4;
  }
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused, Moved, Resized, WebProcessGone };

struct WindowEvent {
  WindowEventKind kind;
  // CloseRequested: set to true to keep the window open.
  bool* prevent = nullptr;
};

class Window : public std::enable_shared_from_this<Window> {
 public:
  using EventHandler = std::function<void(Window&, WindowEvent&)>;

  ~Window();
  const std::string& label() const { return label_; }
  // Increases with every window built in this process; keys per-build state.
  std::uint64_t build_id() const { return build_id_; }
  bool alive() const;

  void show(bool take_focus);
  void hide();
  void set_focus();
  void close();    // as the user's close button: CloseRequested first
  void destroy();  // at once, no CloseRequested

  bool is_visible() const;
  bool is_maximized() const;
  bool is_minimized() const;
  bool is_fullscreen() const;
  bool is_decorated() const;
  bool is_focused() const;
  void maximize();
  void unmaximize();
  void toggle_maximize();
  void minimize();
  void unminimize();
  void set_fullscreen(bool on);
  void set_decorations(bool on);
  void set_title(const std::string& title);

  Rect outer_rect() const;       // position and size in logical pixels
  Rect inner_size() const;       // x, y zero
  double scale_factor() const;
  void set_position(int x, int y);
  void set_size(int width, int height);
  void set_min_size(int width, int height);
  void start_drag();
  void start_resize_drag(int gdk_edge);

  // Brings the window to the top of the stack without activating it.
  void raise();
  // The X11 window id of the toplevel, 0 when it has none (not realised,
  // another display server).
  std::uint64_t x11_id() const;
  // The toplevel's whole rectangle and, inside it, the part that is drawn
  // (they differ by the invisible shadow of client-side decorations);
  // nothing when the window is not realised.
  std::optional<std::pair<Rect, Rect>> window_and_frame_rects() const;
  // Asks the web view to show itself and lay out again (after the window
  // was shown while the view believed itself hidden).
  bool nudge_web_view();

  // Runs a script in the page; no result.
  void eval(const std::string& script);
  void load_url(const std::string& url);
  // Loads the page again; after its web process ended, in a new one.
  void reload();
  std::string current_url() const;
  bool has_bridge() const { return with_bridge_; }
  bool web_process_alive() const;
  const std::string& bridge_token() const { return bridge_token_; }

  void add_event_handler(EventHandler handler);

  // Native handles for the platform layer (GtkWindow*, WebKitWebView*).
  void* native_window() const;
  void* native_web_view() const;
  void* native_overlay() const;  // GtkOverlay* that child views go into

 private:
  friend class WindowFactory;
  Window() = default;
  void fire(WindowEvent& event);

  std::string label_;
  std::uint64_t build_id_ = 0;
  bool with_bridge_ = true;
  std::string bridge_token_;
  struct Native;
  std::unique_ptr<Native> native_;
  std::vector<EventHandler> handlers_;
};

using WindowPtr = std::shared_ptr<Window>;

}  // namespace qm::shell

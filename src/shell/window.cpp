/*
 * Wraps a GTK top-level window around one WebKitGTK view and turns toolkit signals into
 * WindowEvents for the registered handlers. WindowFactory::create builds the widgets, connects the
 * signals with the plain Window pointer as their data, enters the window in the core's label map
 * and starts the first load. A close first fires CloseRequested, which a handler may refuse, while
 * destroy does not ask. Either way on_destroy marks the window dead and takes it out of the map,
 * and an empty map leads to an exit request. Others may still hold the Window after that, so the
 * methods check alive() before they touch a widget.
 */
#include "shell/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <random>

#include <fmt/format.h>

#include "diag/log.h"
#include "shell/desktop.h"
#include "shell/shell_core.h"
#include "util/thread.h"

namespace qm::shell {

constexpr std::string_view kTarget = QM_TARGET("shell::window");

// The toolkit side of a window. The widget pointers are borrowed: they dangle once GTK has
// destroyed the window, and `destroyed` is what guards them.
struct Window::Native {
  // Weak because the core's map owns windows; a strong pointer would close a cycle.
  std::weak_ptr<AppCore> core;
  GtkWidget* window = nullptr;
  GtkWidget* overlay = nullptr;  // holds the view and any child views over it
  WebKitWebView* view = nullptr;
  bool destroyed = false;
  bool focused = false;
  // Set when the web process ends, cleared by reload().
  bool process_gone = false;
  // The page last committed: a view whose process ended forgets its own.
  std::string page_uri;
  // The flags of the last window-state event, zero until the first one arrives.
  GdkWindowState state = static_cast<GdkWindowState>(0);
  std::function<void(const std::string&)> on_new_window;
};

// GTK calls back plain functions with a data pointer, so the handlers are static and recover their
// Window from that pointer.
class WindowFactory {
 public:
  static Result<WindowPtr> create(const std::shared_ptr<AppCore>& core, const WindowConfig& config);

 private:
  static Window* self(gpointer data) { return static_cast<Window*>(data); }
  static void fire(gpointer data, WindowEventKind kind) {
    WindowEvent event{kind};
    self(data)->fire(event);
  }
  // Runs when the window manager asks to close. TRUE stops GTK there; FALSE lets its default
  // handler destroy the window, which leads to on_destroy. The flag lives on this stack frame, so
  // a handler has to decide before it returns.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    bool prevent = false;
    WindowEvent event{WindowEventKind::CloseRequested, &prevent};
    self(data)->fire(event);
    return prevent ? TRUE : FALSE;
  }
  static void on_destroy(GtkWidget*, gpointer data) {
    Window* window = self(data);
    // Erasing the map entry may drop the last other owner; this holds the window until the
    // function is done.
    auto keep = window->shared_from_this();
    // Set before the event, so a handler that calls back into the window finds it dead and a
    // second destroy() does nothing.
    window->native_->destroyed = true;
    fire(data, WindowEventKind::Destroyed);
    if (auto core = window->native_->core.lock()) {
      auto it = core->windows_by_label.find(window->label());
      // A newer window may already hold this label; only remove our own build.
      if (it != core->windows_by_label.end() && it->second.get() == window) core->windows_by_label.erase(it);
      // Comes after the erase, so the bridge state is worked out from the windows that remain.
      core->bridge_windows_changed();
      if (core->windows_by_label.empty()) shell_fire_exit_requested(core, 0);
    }
  }
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
    self(data)->native_->focused = true;
    fire(data, WindowEventKind::Focused);
    return FALSE;
  }
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
    self(data)->native_->focused = false;
    fire(data, WindowEventKind::Unfocused);
    return FALSE;
  }
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    self(data)->native_->state = event->new_window_state;
    return FALSE;
  }
  // The event does not say whether place or size changed, so both are reported each time; a
  // Resized may come with the same size as before.
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer data) {
    fire(data, WindowEventKind::Moved);
    fire(data, WindowEventKind::Resized);
    return FALSE;
  }
  static void on_process_gone(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    log::warn(kTarget, "web view process ended (reason {})", static_cast<int>(reason));
    self(data)->native_->process_gone = true;
    fire(data, WindowEventKind::WebProcessGone);
  }
  // Waits for the commit, when redirects are settled and the page is really replacing the old one.
  // An address that fails before that does not become the one reload() returns to.
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_COMMITTED) return;
    if (const char* uri = webkit_web_view_get_uri(view)) self(data)->native_->page_uri = uri;
  }
  // Returning null tells WebKit that no view was made, so the page's request opens nothing. The
  // address goes to the window's callback if it has one.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    Window* window = self(data);
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri && window->native_->on_new_window) window->native_->on_new_window(uri);
    return nullptr;
  }
};

namespace {

// Four 32-bit draws give 128 bits as 32 hex digits. The padding keeps the length fixed: a draw of
// 0x1f becomes "0000001f".
std::string random_token() {
  std::random_device device;
  return fmt::format("{:08x}{:08x}{:08x}{:08x}", device(), device(), device(), device());
}

}  // namespace

// Defined here because Native is a complete type only in this file, and its owner must be able to
// delete it.
Window::~Window() = default;

// False also for a window whose native part has not been set yet.
bool Window::alive() const { return native_ && !native_->destroyed; }

void Window::fire(WindowEvent& event) {
  // Handlers may add handlers; iterate over a copy.
  auto handlers = handlers_;
  // A handler may destroy the window and drop its last owner; this keeps it valid for the handlers
  // that follow. It requires that a shared pointer already owns the window.
  auto keep = shared_from_this();
  for (auto& handler : handlers) handler(*this, event);
}

void Window::add_event_handler(EventHandler handler) { handlers_.push_back(std::move(handler)); }

void Window::show(bool take_focus) {
  QM_ASSERT_MAIN_THREAD();
  if (!alive()) return;
  GtkWindow* w = GTK_WINDOW(native_->window);
  // Must be set before the window is mapped, since the window manager reads the hint at that
  // moment.
  gtk_window_set_focus_on_map(w, take_focus);
  gtk_widget_show_all(native_->window);
  if (take_focus) gtk_window_present(w);
}

void Window::hide() {
  QM_ASSERT_MAIN_THREAD();
  if (alive()) gtk_widget_hide(native_->window);
}

void Window::set_focus() {
  if (alive()) gtk_window_present(GTK_WINDOW(native_->window));
}

// gtk_widget_destroy does not send a delete event, so the question on_delete asks is put here as
// well. A handler may itself destroy the window; destroy() checks again and then does nothing.
void Window::close() {
  QM_ASSERT_MAIN_THREAD();
  if (!alive()) return;
  bool prevent = false;
  WindowEvent event{WindowEventKind::CloseRequested, &prevent};
  fire(event);
  if (!prevent) destroy();
}

// GTK emits "destroy" within this call, so on_destroy has run, with its handlers, before it
// returns.
void Window::destroy() {
  QM_ASSERT_MAIN_THREAD();
  if (alive()) gtk_widget_destroy(native_->window);
}

bool Window::is_visible() const { return alive() && gtk_widget_get_visible(native_->window); }
bool Window::is_maximized() const { return alive() && gtk_window_is_maximized(GTK_WINDOW(native_->window)); }
// Read from the recorded state, as is is_fullscreen: after minimize() the answer changes only once
// the window manager's event has arrived.
bool Window::is_minimized() const { return alive() && (native_->state & GDK_WINDOW_STATE_ICONIFIED); }
bool Window::is_fullscreen() const { return alive() && (native_->state & GDK_WINDOW_STATE_FULLSCREEN); }
bool Window::is_decorated() const { return alive() && gtk_window_get_decorated(GTK_WINDOW(native_->window)); }
bool Window::is_focused() const { return alive() && native_->focused; }
void Window::maximize() { if (alive()) gtk_window_maximize(GTK_WINDOW(native_->window)); }
void Window::unmaximize() { if (alive()) gtk_window_unmaximize(GTK_WINDOW(native_->window)); }
void Window::toggle_maximize() { is_maximized() ? unmaximize() : maximize(); }
void Window::minimize() { if (alive()) gtk_window_iconify(GTK_WINDOW(native_->window)); }
void Window::unminimize() { if (alive()) gtk_window_deiconify(GTK_WINDOW(native_->window)); }
void Window::set_fullscreen(bool on) {
  QM_ASSERT_MAIN_THREAD();
  if (!alive()) return;
  on ? gtk_window_fullscreen(GTK_WINDOW(native_->window)) : gtk_window_unfullscreen(GTK_WINDOW(native_->window));
}
void Window::set_decorations(bool on) { if (alive()) gtk_window_set_decorated(GTK_WINDOW(native_->window), on); }
void Window::set_title(const std::string& title) { if (alive()) gtk_window_set_title(GTK_WINDOW(native_->window), title.c_str()); }

Rect Window::outer_rect() const {
  Rect r;
  if (!alive()) return r;
  gtk_window_get_position(GTK_WINDOW(native_->window), &r.x, &r.y);
  gtk_window_get_size(GTK_WINDOW(native_->window), &r.width, &r.height);
  return r;
}

Rect Window::inner_size() const {
  Rect r;
  if (!alive()) return r;
  gtk_window_get_size(GTK_WINDOW(native_->window), &r.width, &r.height);
  return r;
}

// GTK 3 scales by whole numbers, and the sizes here are in its logical pixels: at a factor of 2, a
// width of 800 covers 1600 device pixels.
double Window::scale_factor() const {
  return alive() ? static_cast<double>(gtk_widget_get_scale_factor(native_->window)) : 1.0;
}

void Window::set_position(int x, int y) { if (alive()) gtk_window_move(GTK_WINDOW(native_->window), x, y); }
void Window::set_size(int width, int height) { if (alive()) gtk_window_resize(GTK_WINDOW(native_->window), width, height); }

void Window::set_min_size(int width, int height) {
  QM_ASSERT_MAIN_THREAD();
  if (!alive()) return;
  GdkGeometry hints{};
  hints.min_width = width;
  hints.min_height = height;
  // The mask makes GTK heed the minimum alone; the other, zeroed fields do not count.
  gtk_window_set_geometry_hints(GTK_WINDOW(native_->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
}

// Hands the move to the window manager. No button event is at hand here, so the pointer's place is
// asked for, the left button (1) is named as the one held, and the current time stands in for the
// event's.
void Window::start_drag() {
  if (!alive()) return;
  GdkDisplay* display = gtk_widget_get_display(native_->window);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW(native_->window), 1, x, y, GDK_CURRENT_TIME);
}

// Works as start_drag does. The edge is cast unchecked, so callers must pass a GdkWindowEdge
// value, from 0 (north-west) to 7 (south-east).
void Window::start_resize_drag(int gdk_edge) {
  if (!alive()) return;
  GdkDisplay* display = gtk_widget_get_display(native_->window);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_resize_drag(GTK_WINDOW(native_->window), static_cast<GdkWindowEdge>(gdk_edge), 1, x, y,
                               GDK_CURRENT_TIME);
}

// Returns before the script has run. With no callback given, its result and any error are dropped.
void Window::eval(const std::string& script) {
  QM_ASSERT_MAIN_THREAD();
  if (!alive()) return;
  webkit_web_view_evaluate_javascript(native_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void Window::load_url(const std::string& url) {
  QM_ASSERT_MAIN_THREAD();
  if (alive()) webkit_web_view_load_uri(native_->view, url.c_str());
}

void Window::reload() {
  QM_ASSERT_MAIN_THREAD();
  if (!alive()) return;
  // Reports the web process as alive from here on, before the load has proved it; another end of
  // the process sets the flag again.
  native_->process_gone = false;
  // After its process ended the view's own reload would load a blank page.
  if (native_->page_uri.empty()) webkit_web_view_reload(native_->view);
  else webkit_web_view_load_uri(native_->view, native_->page_uri.c_str());
}

// The view's own address, which can already be that of a load under way, whereas page_uri holds
// the last committed one.
std::string Window::current_url() const {
  if (!alive()) return {};
  const char* uri = webkit_web_view_get_uri(native_->view);
  return uri ? uri : "";
}

bool Window::web_process_alive() const { return alive() && !native_->process_gone; }

// This and the two below lend out pointers without a reference; they are good only until the
// window is destroyed.
void* Window::native_window() const { return alive() ? native_->window : nullptr; }
void* Window::native_web_view() const { return alive() ? native_->view : nullptr; }
void* Window::native_overlay() const { return alive() ? native_->overlay : nullptr; }

// Fails only before the web context exists. The native part is in place before any widget is made,
// and the signals are connected before the window is mapped or a load begins, so no early event is
// missed.
Result<WindowPtr> WindowFactory::create(const std::shared_ptr<AppCore>& core, const WindowConfig& config) {
  if (!core->web_context) return Err("the shell is not built yet");
  WindowPtr window(new Window());
  window->label_ = config.label;
  // fetch_add returns the value before the step, so from a counter at 1 two windows get 1 and 2.
  // That tells apart two builds under the same label.
  window->build_id_ = core->next_build_id.fetch_add(1);
  window->with_bridge_ = config.with_bridge;
  window->bridge_token_ = random_token();
  window->native_ = std::make_unique<Window::Native>();
  Window::Native& native = *window->native_;
  native.core = core;
  native.on_new_window = config.on_new_window;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Takes both the window's wish and the program's permission.
  bool automated = config.automation && core->automation_allowed;
  // The program's own pages play a clip, sound and all, once the user has
  // picked it; the engine's default would wait for a press inside the very
  // call that starts it.
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
      "autoplay", config.with_bridge ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr);
  // These properties can be set only at construction, hence g_object_new instead of a plain
  // constructor and setters.
  native.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core->web_context,
                                             "user-content-manager", content, "is-controlled-by-automation",
                                             automated, "website-policies", policies, nullptr));
  // The view holds its own references to both objects.
  g_object_unref(policies);
  g_object_unref(content);
  if (automated) core->automation_view = native.view;

  WebKitSettings* settings = webkit_web_view_get_settings(native.view);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // With acceleration allowed, WebKit's default policy stays in force.
  if (!hardware_acceleration())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  native.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gw = GTK_WINDOW(native.window);
  gtk_window_set_title(gw, config.title.c_str());
  gtk_window_set_default_size(gw, config.width, config.height);
  gtk_window_set_decorated(gw, config.decorations);
  gtk_window_set_resizable(gw, config.resizable);
  native.overlay = gtk_overlay_new();
  // The first child added becomes the overlay's base, over which later ones are laid.
  gtk_container_add(GTK_CONTAINER(native.overlay), GTK_WIDGET(native.view));
  gtk_container_add(GTK_CONTAINER(native.window), native.overlay);
  gtk_widget_show(native.overlay);
  // Already usable here, because native_ and its window are set and so alive() holds.
  window->set_min_size(config.min_width, config.min_height);
  // One coordinate alone is ignored; without both, placing is left to the window manager.
  if (config.x && config.y) gtk_window_move(gw, *config.x, *config.y);

  // Connecting a signal does not take a share in the window; its owners are the map and whoever
  // else holds a WindowPtr.
  Window* raw = window.get();
  g_signal_connect(native.window, "delete-event", G_CALLBACK(on_delete), raw);
  g_signal_connect(native.window, "destroy", G_CALLBACK(on_destroy), raw);
  g_signal_connect(native.window, "focus-in-event", G_CALLBACK(on_focus_in), raw);
  g_signal_connect(native.window, "focus-out-event", G_CALLBACK(on_focus_out), raw);
  g_signal_connect(native.window, "window-state-event", G_CALLBACK(on_state), raw);
  g_signal_connect(native.window, "configure-event", G_CALLBACK(on_configure), raw);
  g_signal_connect(native.view, "web-process-terminated", G_CALLBACK(on_process_gone), raw);
  g_signal_connect(native.view, "load-changed", G_CALLBACK(on_load_changed), raw);
  // New windows never open inside the program.
  g_signal_connect(native.view, "create", G_CALLBACK(on_create), raw);

  // Replaces an entry with the same label, which is why on_destroy compares pointers before it
  // erases.
  core->windows_by_label[config.label] = window;
  core->bridge_windows_changed();
  // Comes before the load below, so the bridge is attached when the first page arrives.
  if (config.with_bridge) bridge_attach(core, *window);

  std::string url = config.url.empty() ? std::string(kAppOrigin) + "/" : config.url;
  webkit_web_view_load_uri(native.view, url.c_str());
  gtk_widget_show(GTK_WIDGET(native.view));
  if (config.visible) window->show(config.focus_on_show);
  else gtk_widget_realize(native.window);
  return window;
}

Result<WindowPtr> window_create(const std::shared_ptr<AppCore>& core, const WindowConfig& config) {
  return WindowFactory::create(core, config);
}

}  // namespace qm::shell

namespace qm::shell {

// Changes only the stacking order and does not ask for the focus, unlike set_focus(). Before the
// window is realized there is nothing to raise.
void Window::raise() {
  QM_ASSERT_MAIN_THREAD();
  if (!alive()) return;
  if (GdkWindow* gdk = gtk_widget_get_window(native_->window)) gdk_window_raise(gdk);
}

std::uint64_t Window::x11_id() const {
  if (!alive()) return 0;
  GdkWindow* gdk = gtk_widget_get_window(native_->window);
  return gdk ? desktop_x11_id(gdk) : 0;
}

// Gives the whole window first, then the part that is visibly drawn. Without published extents the
// two are equal.
std::optional<std::pair<Rect, Rect>> Window::window_and_frame_rects() const {
  if (!alive()) return std::nullopt;
  GdkWindow* gdk = gtk_widget_get_window(native_->window);
  if (!gdk) return std::nullopt;
  Rect whole;
  gdk_window_get_origin(gdk, &whole.x, &whole.y);
  whole.width = gdk_window_get_width(gdk);
  whole.height = gdk_window_get_height(gdk);
  // Client-side decorations publish the width of their invisible shadow.
  Rect drawn = whole;
  // The extents are four border widths, with right in `width` and bottom in `height`. A window at
  // 100,100 of 852x652 with 26 left, 23 top, 26 right and 29 bottom is drawn at 126,123 with
  // 800x600.
  if (auto extents = desktop_gtk_frame_extents(gdk)) {
    drawn.x += extents->x;
    drawn.y += extents->y;
    drawn.width -= extents->x + extents->width;
    drawn.height -= extents->y + extents->height;
  }
  return std::pair{whole, drawn};
}

// Shows the view again and has GTK lay it out anew. True means that this was asked for, not that
// anything on the screen changed.
bool Window::nudge_web_view() {
  QM_ASSERT_MAIN_THREAD();
  if (!alive()) return false;
  gtk_widget_show(GTK_WIDGET(native_->view));
  gtk_widget_queue_resize(GTK_WIDGET(native_->view));
  return true;
}

}  // namespace qm::shell

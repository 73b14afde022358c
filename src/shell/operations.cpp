/*
 * Answers the page's calls for events, application details and window control from a fixed table
 * of named operations. The handler puts an invocation through the gate, looks its name up, checks
 * that the calling window still exists, and only then runs the operation's body. A body returns
 * JSON text or an error, which the handler passes to the resolver. Queries answer at once, while
 * window changes go through later(), which queues them on the main loop and answers null before
 * they happen. Places and sizes are answered in physical pixels, converted from logical ones.
 */
#include "shell/operations.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <webkit2/webkit2.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>

#include "diag/log.h"
#include "shell_interface/arg_errors.h"
#include "shell/main_loop.h"
#include "shell/shell_core.h"
#include "util/record_table.h"

namespace qm::shell {

// A page's own event, sent to every window (and the application's
// listeners of that name) by the name the page gave it: the program's
// events are declared, the page's are its own.
struct PageEventRelay {
  static void send(const AppHandle& app, std::string_view event, const Json& payload) {
    app.emit_text(event, json_dump(payload));
  }
};

namespace {

// What a body gets to work with. These are borrowed references, good only while the body runs, so
// an action given to later() must capture the values it needs and not the Call.
struct Call {
  const std::string& command;
  const AppHandle& app;
  const PackageInfo& info;
  Window& window;
  const Json& args;
};

// An operation answers the text the page receives.
using Body = std::function<Result<std::string>(Call&)>;

template <typename T>
std::string answer(const T& value) {
  return record::interface_text(value);
}

constexpr std::string_view kNull = "null";

constexpr std::string_view kTarget = QM_TARGET("shell::operations");

// Shared by all windows, so two listeners do not get the same id even when they belong to
// different pages. Counting starts at 1, which leaves 0 unused.
std::atomic<std::uint64_t> g_next_listener{1};

// A Wayland compositor places windows itself and ignores a client's move;
// X11 (and XWayland) honour it.
bool positions_are_ours(Window& window) {
#ifdef GDK_WINDOWING_WAYLAND
  auto* widget = static_cast<GtkWidget*>(window.native_window());
  // A window without a native widget is judged by the default display.
  GdkDisplay* display = widget ? gtk_widget_get_display(widget) : gdk_display_get_default();
  // Tested at run time because a program built with Wayland support can also run on an X11
  // display, where moves work.
  if (display && GDK_IS_WAYLAND_DISPLAY(display)) {
    static std::atomic<bool> said{false};
    // exchange returns the old value, so only the first refused move writes the log line, however
    // many calls or windows follow.
    if (!said.exchange(true))
      log::info(kTarget,
                "window|set_position: the window position cannot be set on Wayland; it keeps the place the "
                "compositor gives it");
    return false;
  }
#else
  (void)window;
#endif
  return true;
}

double scale_of(Window& window) {
  double scale = window.scale_factor();
  // set_position divides by this value, so a scale of zero or below is replaced by 1.
  return scale > 0 ? scale : 1.0;
}

// The window's logical pixels in the physical pixels the page works in.
int physical(int logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

// Places and sizes in physical pixels, and a monitor as the page's display
// settings read it.
struct PhysicalPosition {
  int x = 0;
  int y = 0;
};

struct PhysicalSize {
  int width = 0;
  int height = 0;
};

struct WorkArea {
  PhysicalPosition position;
  PhysicalSize size;
};

struct MonitorInfo {
  std::optional<std::string> name;  // the model, null when the monitor gives none
  bool is_primary = false;
  // GDK reports whole factors for a monitor, whereas scale_of gives a window's scale as a double.
  int scale_factor = 1;
  PhysicalPosition position;
  PhysicalSize size;
  WorkArea work_area;
};

// The quoted names are the keys the page reads, so changing one changes the interface, while the
// C++ members can be renamed freely. The same goes for the codecs below. Each is a function-local
// static, built once on first use.
const record::Codec& codec_for(record::Tag<PhysicalPosition>) {
  static const record::RecordCodec codec(
      "PhysicalPosition", {record::required<&PhysicalPosition::x>("x"), record::required<&PhysicalPosition::y>("y")});
  return codec;
}

const record::Codec& codec_for(record::Tag<PhysicalSize>) {
  static const record::RecordCodec codec("PhysicalSize", {record::required<&PhysicalSize::width>("width"),
                                                          record::required<&PhysicalSize::height>("height")});
  return codec;
}

const record::Codec& codec_for(record::Tag<WorkArea>) {
  static const record::RecordCodec codec(
      "WorkArea", {record::required<&WorkArea::position>("position"), record::required<&WorkArea::size>("size")});
  return codec;
}

const record::Codec& codec_for(record::Tag<MonitorInfo>) {
  // With Absent::null a monitor without a model still has the "name" key, holding null, so the
  // page finds the same keys in each answer.
  static const record::RecordCodec codec("MonitorInfo", {record::required<&MonitorInfo::name>("name"),
                                                         record::required<&MonitorInfo::is_primary>("isPrimary"),
                                                         record::required<&MonitorInfo::scale_factor>("scaleFactor"),
                                                         record::required<&MonitorInfo::position>("position"),
                                                         record::required<&MonitorInfo::size>("size"),
                                                         record::required<&MonitorInfo::work_area>("workArea")},
                                         {.absent = record::Absent::null});
  return codec;
}

// A number beyond int is refused as the dispatcher refuses it, never cut
// down to fit (2^32 + 5 would otherwise become 5).
Result<int> int_arg(const Call& c, const char* key) {
  const Json* value = json_member(c.args, key);
  // A number with a fraction part is not an integer to the JSON library even when the fraction is
  // zero, so 5.0 is refused here like a string or a missing member.
  if (!value || !value->is_number_integer()) return Errf("invalid args `{}` for command: expected a number", key);
  // Each kind is compared in its own type. Read as signed, the unsigned 18446744073709551615 would
  // become -1 and pass the range test.
  bool fits = value->is_number_unsigned()
                  ? value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                  : value->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                        value->get<std::int64_t>() <= std::numeric_limits<int>::max();
  if (!fits) return Err(invalid_args_text(c.command, key, invalid_value(*value, "i32")));
  // The range test has passed, so neither the read as int64 nor the cast loses anything.
  return static_cast<int>(value->get<std::int64_t>());
}

Result<std::string> text_arg(const Json& args, const char* key) {
  auto value = json_string(args, key);
  if (!value) return Errf("invalid args `{}` for command: expected a string", key);
  return *value;
}

// Monitors in physical pixels, as the page's display settings expect.
MonitorInfo monitor_info(GdkMonitor* monitor) {
  GdkRectangle area{}, work{};
  // GDK gives geometry and work area in application pixels, so both are multiplied by the
  // monitor's scale: 1920x1080 at scale 2 is answered as 3840x2160, and a left edge at 1920 as
  // 3840.
  gdk_monitor_get_geometry(monitor, &area);
  gdk_monitor_get_workarea(monitor, &work);
  int scale = gdk_monitor_get_scale_factor(monitor);
  // The string belongs to the monitor and may be null; it is copied only when there is one, as a
  // std::string cannot be built from null.
  const char* model = gdk_monitor_get_model(monitor);
  return {.name = model ? std::optional<std::string>(model) : std::nullopt,
          .is_primary = static_cast<bool>(gdk_monitor_is_primary(monitor)),
          .scale_factor = scale,
          .position = {area.x * scale, area.y * scale},
          .size = {area.width * scale, area.height * scale},
          .work_area = {.position = {work.x * scale, work.y * scale}, .size = {work.width * scale, work.height * scale}}};
}

// The monitor, or null when there is none to name.
std::string monitor_answer(GdkMonitor* monitor) {
  return monitor ? answer(monitor_info(monitor)) : std::string(kNull);
}

GdkMonitor* monitor_of(Window& window) {
  auto* widget = static_cast<GtkWidget*>(window.native_window());
  if (!widget) return nullptr;
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* gdk_window = gtk_widget_get_window(widget);
  // A widget that is not realized yet has no GdkWindow to locate, so the primary monitor stands
  // in. That can be null too, which monitor_answer turns into "null".
  return gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : gdk_display_get_primary_monitor(display);
}

Result<int> resize_edge(std::string_view direction) {
  // Names must match exactly, case included: "NorthEast" is found, "northeast" is an error. The
  // keys are views of string literals, which outlive the map.
  static const std::map<std::string_view, GdkWindowEdge> kEdges = {
      {"North", GDK_WINDOW_EDGE_NORTH},          {"South", GDK_WINDOW_EDGE_SOUTH},
      {"East", GDK_WINDOW_EDGE_EAST},            {"West", GDK_WINDOW_EDGE_WEST},
      {"NorthEast", GDK_WINDOW_EDGE_NORTH_EAST}, {"NorthWest", GDK_WINDOW_EDGE_NORTH_WEST},
      {"SouthEast", GDK_WINDOW_EDGE_SOUTH_EAST}, {"SouthWest", GDK_WINDOW_EDGE_SOUTH_WEST},
  };
  auto it = kEdges.find(direction);
  if (it == kEdges.end()) return Errf("unknown resize direction: {}", direction);
  return static_cast<int>(it->second);
}

// Window changes from a page's click land after the reply, outside the
// script-message callback that carried the call.
Result<std::string> later(Call& call, std::function<void(Window&)> action) {
  // Held weakly, so a queued action does not keep a closed window in existence. If the window is
  // gone or no longer alive when the action's turn comes, the action is dropped silently, as the
  // page already has its answer.
  std::weak_ptr<Window> weak = call.window.shared_from_this();
  post_to_main([weak, action = std::move(action)] {
    if (auto window = weak.lock(); window && window->alive()) action(*window);
  });
  // This null says that the call was accepted, not that the window has changed. A page that asks
  // window|is_maximized straight after window|toggle_maximize may still read the old state.
  return std::string(kNull);
}

// The table of operations by name, without the "shell:" prefix a command may carry. std::less<>
// lets the handler look up a string_view without building a string. It is built on first use and
// not changed afterwards, so the iterators and references taken from it stay good.
const std::map<std::string, Body, std::less<>>& operations() {
  static const std::map<std::string, Body, std::less<>> kOperations = {
      // events
      {"event|listen",
       [](Call& c) -> Result<std::string> {
         // The name is only checked for being a string and is not recorded. The page gets a fresh
         // id and nothing is stored for it, which is why unlisten has nothing to undo.
         TRY(text_arg(c.args, "event"));
         return answer(g_next_listener.fetch_add(1));
       }},
      {"event|unlisten", [](Call&) -> Result<std::string> { return std::string(kNull); }},
      {"event|emit",
       [](Call& c) -> Result<std::string> {
         std::string event = TRY(text_arg(c.args, "event"));
         const Json* payload = json_member(c.args, "payload");
         // A missing payload is sent as JSON null, so listeners receive a value either way.
         PageEventRelay::send(c.app, event, payload ? *payload : Json(nullptr));
         return std::string(kNull);
       }},
      {"event|emit_to",
       [](Call& c) -> Result<std::string> {
         std::string target = TRY(text_arg(c.args, "target"));
         std::string event = TRY(text_arg(c.args, "event"));
         const Json* payload = json_member(c.args, "payload");
         auto window = c.app.get_window(target);
         // A target that does not exist, has no bridge or is no longer alive is passed over, and
         // the caller gets null just the same. The script needs text, so the payload is dumped to
         // JSON first.
         if (window && window->has_bridge() && window->alive())
           window->eval(bridge_event_script(event, payload ? json_dump(*payload) : "null"));
         return std::string(kNull);
       }},
      // application information
      {"app|version", [](Call& c) -> Result<std::string> { return answer(c.info.version); }},
      {"app|name", [](Call& c) -> Result<std::string> { return answer(c.info.name); }},
      {"app|identifier", [](Call& c) -> Result<std::string> { return answer(c.info.identifier); }},
      {"app|shell_version",
       [](Call&) -> Result<std::string> {
         // These functions ask the WebKitGTK library loaded at run time, which can be newer than
         // the headers the program was built with.
         return answer(fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                                   webkit_get_micro_version()));
       }},
      {"app|supports_multiple_windows", [](Call&) -> Result<std::string> { return answer(true); }},
      // window queries
      {"window|scale_factor", [](Call& c) -> Result<std::string> { return answer(scale_of(c.window)); }},
      {"window|inner_size",
       [](Call& c) -> Result<std::string> {
         Rect r = c.window.inner_size();
         double s = scale_of(c.window);
         // Width and height are rounded separately to the nearest pixel: at scale 1.25 a width of
         // 801 is 1001.25 and is answered as 1001.
         return answer(PhysicalSize{physical(r.width, s), physical(r.height, s)});
       }},
      {"window|outer_size",
       [](Call& c) -> Result<std::string> {
         Rect r = c.window.outer_rect();
         double s = scale_of(c.window);
         return answer(PhysicalSize{physical(r.width, s), physical(r.height, s)});
       }},
      {"window|outer_position",
       [](Call& c) -> Result<std::string> {
         Rect r = c.window.outer_rect();
         double s = scale_of(c.window);
         return answer(PhysicalPosition{physical(r.x, s), physical(r.y, s)});
       }},
      {"window|is_maximized", [](Call& c) -> Result<std::string> { return answer(c.window.is_maximized()); }},
      {"window|is_minimized", [](Call& c) -> Result<std::string> { return answer(c.window.is_minimized()); }},
      {"window|is_fullscreen", [](Call& c) -> Result<std::string> { return answer(c.window.is_fullscreen()); }},
      {"window|is_focused", [](Call& c) -> Result<std::string> { return answer(c.window.is_focused()); }},
      {"window|is_decorated", [](Call& c) -> Result<std::string> { return answer(c.window.is_decorated()); }},
      {"window|is_visible", [](Call& c) -> Result<std::string> { return answer(c.window.is_visible()); }},
      {"window|available_monitors",
       [](Call& c) -> Result<std::string> {
         std::vector<MonitorInfo> list;
         auto* widget = static_cast<GtkWidget*>(c.window.native_window());
         GdkDisplay* display = widget ? gtk_widget_get_display(widget) : gdk_display_get_default();
         // Without a display the loop does not run and the page gets an empty list, not an error.
         for (int i = 0; display && i < gdk_display_get_n_monitors(display); ++i)
           list.push_back(monitor_info(gdk_display_get_monitor(display, i)));
         return answer(list);
       }},
      {"window|current_monitor",
       [](Call& c) -> Result<std::string> {
         return monitor_answer(monitor_of(c.window));
       }},
      {"window|primary_monitor",
       [](Call& c) -> Result<std::string> {
         auto* widget = static_cast<GtkWidget*>(c.window.native_window());
         // There is no fall back to the default display here, unlike in window|available_monitors:
         // a window without a native widget answers null.
         GdkMonitor* monitor = widget ? gdk_display_get_primary_monitor(gtk_widget_get_display(widget)) : nullptr;
         return monitor_answer(monitor);
       }},
      // window control
      {"window|minimize", [](Call& c) { return later(c, [](Window& w) { w.minimize(); }); }},
      {"window|unminimize", [](Call& c) { return later(c, [](Window& w) { w.unminimize(); }); }},
      {"window|toggle_maximize", [](Call& c) { return later(c, [](Window& w) { w.toggle_maximize(); }); }},
      {"window|internal_toggle_maximize", [](Call& c) { return later(c, [](Window& w) { w.toggle_maximize(); }); }},
      {"window|show", [](Call& c) { return later(c, [](Window& w) { w.show(true); }); }},
      {"window|hide", [](Call& c) { return later(c, [](Window& w) { w.hide(); }); }},
      {"window|set_focus", [](Call& c) { return later(c, [](Window& w) { w.set_focus(); }); }},
      // The program's close behaviour answers this (tray, prompt or guard).
      {"window|close", [](Call& c) { return later(c, [](Window& w) { w.close(); }); }},
      {"window|start_dragging", [](Call& c) { return later(c, [](Window& w) { w.start_drag(); }); }},
      {"window|start_resize_dragging",
       [](Call& c) -> Result<std::string> {
         // Resolved before anything is queued, so that a missing or unknown direction still
         // reaches the page as an error; inside the action it would be too late to report.
         int edge = TRY(resize_edge(TRY(text_arg(c.args, "direction"))));
         return later(c, [edge](Window& w) { w.start_resize_drag(edge); });
       }},
      {"window|set_size",
       [](Call& c) -> Result<std::string> {
         // Both numbers are read now and captured by value, because the arguments may be gone when
         // the queued action runs.
         int width = TRY(int_arg(c, "width"));
         int height = TRY(int_arg(c, "height"));
         return later(c, [width, height](Window& w) { w.set_size(width, height); });
       }},
      {"window|set_position",
       [](Call& c) -> Result<std::string> {
         int x = TRY(int_arg(c, "x"));
         int y = TRY(int_arg(c, "y"));
         return later(c, [x, y](Window& w) {
           // The test runs inside the queued action, so on Wayland the page still gets null and
           // the window just stays where it is.
           if (!positions_are_ours(w)) return;
           // Read when the action runs, so the scale is the one the window has at the move and not
           // at the call.
           double s = scale_of(w);
           // The reverse of window|outer_position: at scale 1.5 the page's 300 becomes the logical
           // 200, and 301 becomes 201 after rounding.
           w.set_position(static_cast<int>(std::lround(x / s)), static_cast<int>(std::lround(y / s)));
         });
       }},
  };
  return kOperations;
}

}  // namespace

// The names come out sorted, as the map keeps them, and without the "shell:" prefix.
std::vector<std::string> shell_operation_names() {
  std::vector<std::string> names;
  for (const auto& [name, body] : operations()) names.push_back(name);
  return names;
}

// The returned handler answers true once it has resolved or rejected the invocation. On false it
// has not touched the resolver, so the caller can still offer the command elsewhere.
ShellOperationHandler shell_operation_handler(PackageInfo info, OperationGate gate) {
  return [info = std::move(info), gate = std::move(gate)](const AppHandle& app, Invocation& invocation) -> bool {
    // Stands in for a payload that is not JSON, so that bodies find their arguments missing
    // instead of following a null pointer. It is declared outside the branch because `args` may
    // point to it until the body returns.
    const Json empty = Json::object();
    const Json* args = std::get_if<Json>(&invocation.payload);
    if (!args) args = &empty;
    // The gate has three outcomes: an error rejects the call with its text, false leaves the
    // command unhandled, and true lets it go on. With no gate set the decision is false, so no
    // operation runs.
    Result<bool> decision = gate ? gate(invocation.command, invocation.window, *args) : Result<bool>(false);
    if (!decision) {
      invocation.resolver->reject(decision.error());
      return true;
    }
    if (!*decision) return false;
    std::string_view name = invocation.command;
    // "shell:window|show" is looked up as "window|show", and a name without the prefix as it
    // stands. The gate above has already seen the command in its full form.
    if (name.starts_with("shell:")) name.remove_prefix(6);
    auto it = operations().find(name);
    if (it == operations().end()) return false;
    WindowPtr window = app.get_window(invocation.window.label);
    // A label alone does not identify the caller, since a later window can carry the same one.
    // Comparing build ids keeps a call from an earlier window from acting on its successor.
    if (!window || !window->alive() || window->build_id() != invocation.window.build_id) {
      invocation.resolver->reject("the calling window is gone");
      return true;
    }
    // The Call only refers to the window; the shared pointer above keeps it in existence until the
    // body has returned.
    Call call{invocation.command, app, info, *window, *args};
    Result<std::string> result = it->second(call);
    // The body's result is JSON text already, so it is handed on as it is and not encoded again.
    if (result) invocation.resolver->resolve_text(std::move(*result));
    else invocation.resolver->reject(result.error());
    return true;
  };
}

}  // namespace qm::shell

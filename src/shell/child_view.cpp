/*
 * Lays a second WebKit view over a window's main view and steers it. child_view_create builds the
 * widget, takes a reference, places it in the window's overlay and starts the first load. The
 * other operations reach the widget through widget(), which checks the thread and fails once
 * close() has cleared the pointer. Requests for new windows go to the configured handler and are
 * then refused.
 */
#include "shell/child_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "shell/shell_core.h"
#include "util/thread.h"

namespace qm::shell {
namespace {

// `data` is the address of the view's `on_new_window_`, so the signal must be disconnected before
// that object goes away; close() does this. Returning null tells WebKit that no window was made.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* handler = static_cast<std::function<void(const std::string&, bool)>*>(data);
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  bool gesture = action != nullptr && webkit_navigation_action_is_user_gesture(action);
  if (uri && *handler) (*handler)(uri, gesture);
  return nullptr;
}

// GTK lays widgets out on whole logical pixels.
int whole(double value, int least) {
  // NaN and the infinities have no whole value, so they become the least allowed one.
  if (!std::isfinite(value)) return least;
  // Clamping comes before rounding so that the result fits an int. With least 0, -3.4 rounds to -3
  // and becomes 0; with least 1, a width of 0.4 becomes 1.
  return std::max(least, static_cast<int>(std::lround(std::clamp(value, -1e9, 1e9))));
}

}  // namespace

// An explicit close() beforehand is fine: the second one finds no widget and succeeds.
ChildView::~ChildView() { MUST(close()); }

Result<void*> ChildView::widget() const {
  QM_ASSERT_MAIN_THREAD();
  if (!widget_) return Err(label_ + " is closed");
  return widget_;
}

Result<void> ChildView::hide() {
  gtk_widget_hide(static_cast<GtkWidget*>(TRY(widget())));
  return {};
}
Result<void> ChildView::show() {
  gtk_widget_show(static_cast<GtkWidget*>(TRY(widget())));
  return {};
}
Result<void> ChildView::move_to(double x, double y) {
  auto* w = static_cast<GtkWidget*>(TRY(widget()));
  // With start alignment the margins act as the offset from the overlay's top-left corner, and the
  // view keeps its requested size instead of being stretched to fill.
  gtk_widget_set_halign(w, GTK_ALIGN_START);
  gtk_widget_set_valign(w, GTK_ALIGN_START);
  gtk_widget_set_margin_start(w, whole(x, 0));
  gtk_widget_set_margin_top(w, whole(y, 0));
  return {};
}
Result<void> ChildView::resize(double width, double height) {
  gtk_widget_set_size_request(static_cast<GtkWidget*>(TRY(widget())), whole(width, 1), whole(height, 1));
  return {};
}
Result<void> ChildView::navigate(const std::string& url) {
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(TRY(widget())), url.c_str());
  return {};
}
Result<std::string> ChildView::current_url() const {
  // WebKit gives null while nothing has been loaded; callers see an empty string.
  const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(TRY(widget())));
  return std::string(uri ? uri : "");
}
Result<double> ChildView::window_scale_factor() const {
  return static_cast<double>(gtk_widget_get_scale_factor(static_cast<GtkWidget*>(TRY(widget()))));
}
Result<std::pair<double, double>> ChildView::window_inner_size_physical() const {
  auto* w = static_cast<GtkWidget*>(TRY(widget()));
  GtkWidget* parent = gtk_widget_get_parent(w);
  if (!parent) return Err(label_ + " has no window");
  // The overlay the view lies in fills the window's content.
  GtkAllocation area{};
  gtk_widget_get_allocation(parent, &area);
  // GTK reports a 1x1 allocation until the first layout, so such a size means unknown.
  if (area.width <= 1 || area.height <= 1) return Err(label_ + ": the window's size is not known yet");
  double scale = gtk_widget_get_scale_factor(parent);
  // An 800x600 overlay at scale 2 gives 1600x1200.
  return std::pair<double, double>{area.width * scale, area.height * scale};
}

Result<void> ChildView::close() {
  if (!widget_) return {};
  auto* widget = static_cast<GtkWidget*>(widget_);
  // Cleared first, so a call that comes back in during the removal already finds the view closed.
  widget_ = nullptr;
  g_signal_handlers_disconnect_by_data(widget, &on_new_window_);
  // The container drops its own reference here; ours keeps the widget valid until the unref below.
  if (GtkWidget* parent = gtk_widget_get_parent(widget)) gtk_container_remove(GTK_CONTAINER(parent), widget);
  g_object_unref(widget);
  return {};
}

Result<std::shared_ptr<ChildView>> child_view_create(Window& window, const ChildViewConfig& config) {
  QM_ASSERT_MAIN_THREAD();
  auto* overlay = static_cast<GtkWidget*>(window.native_overlay());
  auto* main_view = static_cast<WebKitWebView*>(window.native_web_view());
  if (!overlay || !main_view) return Err("the window is gone");
  std::shared_ptr<ChildView> view(new ChildView());
  view->label_ = config.label;
  view->on_new_window_ = config.on_new_window;
  // A view of its own content manager: the program's bridge is never
  // injected into outside pages.
  WebKitWebContext* context = webkit_web_view_get_context(main_view);
  GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  // A new widget's reference is floating. Sinking it makes it ours, to be matched by the unref in
  // close(), while the overlay takes another.
  g_object_ref_sink(widget);
  view->widget_ = widget;
  g_signal_connect(widget, "create", G_CALLBACK(on_create), &view->on_new_window_);
  // Its widget was set just above.
  MUST(view->move_to(config.rect.x, config.rect.y));
  MUST(view->resize(config.rect.width, config.rect.height));
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), widget);
  gtk_widget_show(widget);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(widget), config.url.c_str());
  return view;
}

}  // namespace qm::shell

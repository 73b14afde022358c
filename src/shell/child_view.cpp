#include "shell/child_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/shell_core.h"
#include "util/thread.h"

namespace qm::shell {
namespace {

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* handler = static_cast<std::function<void(const std::string&)>*>(data);
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri && *handler) (*handler)(uri);
  return nullptr;
}

void place(GtkWidget* widget, const Rect& rect) {
  gtk_widget_set_halign(widget, GTK_ALIGN_START);
  gtk_widget_set_valign(widget, GTK_ALIGN_START);
  gtk_widget_set_margin_start(widget, std::max(0, rect.x));
  gtk_widget_set_margin_top(widget, std::max(0, rect.y));
  gtk_widget_set_size_request(widget, std::max(1, rect.width), std::max(1, rect.height));
}

}  // namespace

ChildView::~ChildView() { (void)close(); }

void ChildView::hide() {
  if (widget_) gtk_widget_hide(static_cast<GtkWidget*>(widget_));
}
void ChildView::show() {
  if (widget_) gtk_widget_show(static_cast<GtkWidget*>(widget_));
}
void ChildView::set_rect(const Rect& rect) {
  if (widget_) place(static_cast<GtkWidget*>(widget_), rect);
}

Result<void> ChildView::close() {
  if (!widget_) return {};
  auto* widget = static_cast<GtkWidget*>(widget_);
  widget_ = nullptr;
  g_signal_handlers_disconnect_by_data(widget, &on_new_window_);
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
  WebKitWebContext* context = webkit_web_view_get_context(main_view);
  GtkWidget* widget = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  g_object_ref_sink(widget);
  view->widget_ = widget;
  g_signal_connect(widget, "create", G_CALLBACK(on_create), &view->on_new_window_);
  place(widget, config.rect);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), widget);
  gtk_widget_show(widget);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(widget), config.url.c_str());
  return view;
}

}  // namespace qm::shell

// The reference of the footprint benchmark: a bare WebKitGTK window of the
// program's default size showing a static page, its web context set up as
// the program sets up its own (the same cache model and memory limit, and,
// without graphics hardware, no GL compositing), so that what it costs is
// what WebKit itself costs the program. It runs until it is killed.
//   footprint_bare_view [--gl]   (--gl keeps WebKit's GL compositing)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "shell/web_context_limits.h"

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title>"
    "<style>body{margin:0;font:16px sans-serif;background:#15171c;color:#e8e8e8}"
    "main{padding:48px}</style></head><body><main><h1>A static page</h1>"
    "<p>Nothing on this page moves or changes.</p></main></body></html>";

WebKitWebContext* context_as_ours() {
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, qm::shell::kWebViewMemoryLimitMb);
  webkit_memory_pressure_settings_set_poll_interval(pressure, qm::shell::kWebViewMemoryPollSeconds);
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  return context;
}

}  // namespace

int main(int argc, char** argv) {
  const bool gl = argc > 1 && std::strcmp(argv[1], "--gl") == 0;
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1536, 864);
  gtk_window_set_title(GTK_WINDOW(window), "bare web view");
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_as_ours(), nullptr));
  if (!gl)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

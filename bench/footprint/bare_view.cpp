// The reference of the footprint benchmark: a bare WebKitGTK window of the
// program's default size showing a static page, with the web context built
// as plainly as WebKit's own defaults have it. It runs until it is killed.
//   footprint_bare_view
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=utf-8><title>bare</title>"
    "<style>body{margin:0;font:16px sans-serif;background:#15171c;color:#e8e8e8}"
    "main{padding:48px}</style></head><body><main><h1>A static page</h1>"
    "<p>Nothing on this page moves or changes.</p></main></body></html>";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1536, 864);
  gtk_window_set_title(GTK_WINDOW(window), "bare web view");
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

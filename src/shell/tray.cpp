/*
 * Puts icons into the desktop's tray in one of two forms and keeps them in a process-wide table by
 * id. tray_build makes the menu first, since both forms need it, then asks the X server and, if
 * necessary, the session bus which tray host exists, and builds a GtkStatusIcon or an AppIndicator
 * from the same configuration. The signal handlers get the raw address of the Tray and pass clicks
 * and menu picks on to the callbacks in its configuration. The table has no lock, and building is
 * bound to the main thread.
 */
#include "shell/tray.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <X11/Xlib.h>

#include <map>

#include <fmt/format.h>

#include "diag/log.h"
#include "platform/runtime_dir.h"
#include "shell/shell_core.h"
#include "util/thread.h"

// GTK 3 marks GtkStatusIcon as deprecated; this and its partner at the end silence the warnings
// for the code between them.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace qm::shell {
namespace {

constexpr std::string_view kTarget = QM_TARGET("shell::tray");
constexpr const char* kFallbackIconName = "application-x-executable";

// One built icon. GTK signals hold its plain address, so it must neither move nor be freed while
// its widgets can still fire.
struct Tray {
  AppHandle app;
  TrayConfig config;
  std::string kind;
  // Holds a reference of its own, taken in build_menu.
  GtkWidget* menu = nullptr;
  // Only one of status_icon and indicator is set, in step with kind; the other stays null.
  GtkStatusIcon* status_icon = nullptr;
  AppIndicator* indicator = nullptr;
};

// Entries are added by tray_build and not erased here, which keeps the addresses given to the
// signals valid.
std::map<std::string, std::unique_ptr<Tray>>& trays() {
  static std::map<std::string, std::unique_ptr<Tray>> all;
  return all;
}

// An XEmbed tray announces itself by owning a selection named after its screen, so screen 0 means
// looking for an owner of "_NET_SYSTEM_TRAY_S0". On a display that is not X11 the answer is no.
bool xembed_host_present() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  Display* x = GDK_DISPLAY_XDISPLAY(display);
  std::string name = fmt::format("_NET_SYSTEM_TRAY_S{}", DefaultScreen(x));
  Atom selection = XInternAtom(x, name.c_str(), False);
  return XGetSelectionOwner(x, selection) != None;
}

// Asks the bus daemon whether anyone owns the watcher's name, which does not start such a service.
// A missing bus, an error or no reply within 500 ms all count as no host.
bool status_notifier_host_present() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 500,
      nullptr, nullptr);
  bool present = false;
  if (reply) {
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    present = owned;
    g_variant_unref(reply);
  }
  // The session connection is shared within the process; this gives back only our reference.
  g_object_unref(bus);
  return present;
}

void on_item_activate(GtkMenuItem* item, gpointer data) {
  auto* tray = static_cast<Tray*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "qm-item-id"));
  if (id && tray->config.on_menu) tray->config.on_menu(tray->app, id);
}

GtkWidget* build_menu(Tray& tray) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& entry : tray.config.menu) {
    GtkWidget* item = entry.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.label.c_str());
    if (!entry.separator) {
      // The item owns this copy of the id and frees it with itself. Separators get neither an id
      // nor a handler.
      g_object_set_data_full(G_OBJECT(item), "qm-item-id", g_strdup(entry.id.c_str()), g_free);
      g_signal_connect(item, "activate", G_CALLBACK(on_item_activate), &tray);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  // A new menu has a floating reference; sinking it makes it ours, so the menu does not depend on
  // an icon to keep it.
  g_object_ref_sink(menu);
  return menu;
}

// Serves presses and releases alike. GTK sends the plain presses of a double click as well, so
// on_icon sees Click down and up, Click down, DoubleClick, then Click up.
gboolean on_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
  auto* tray = static_cast<Tray*>(data);
  TrayIconEvent out;
  out.button = static_cast<int>(event->button);
  out.up = event->type == GDK_BUTTON_RELEASE;
  out.kind = event->type == GDK_2BUTTON_PRESS ? TrayIconEvent::Kind::DoubleClick : TrayIconEvent::Kind::Click;
  if (tray->config.on_icon) tray->config.on_icon(tray->app, out);
  // FALSE lets the status icon go on to emit "activate" or "popup-menu"; TRUE would keep the menu
  // from opening.
  return FALSE;
}

void on_popup_menu(GtkStatusIcon*, guint, guint, gpointer data) {
  auto* tray = static_cast<Tray*>(data);
  gtk_menu_popup_at_pointer(GTK_MENU(tray->menu), nullptr);
}

void on_activate(GtkStatusIcon*, gpointer data) {
  auto* tray = static_cast<Tray*>(data);
  if (tray->config.menu_on_left_click) gtk_menu_popup_at_pointer(GTK_MENU(tray->menu), nullptr);
}

void build_status_icon(Tray& tray) {
  GdkPixbuf* pixbuf = tray.config.icon ? icon_pixbuf(*tray.config.icon) : nullptr;
  tray.status_icon = pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf) : gtk_status_icon_new_from_icon_name(kFallbackIconName);
  // The status icon holds its own reference to the image by now.
  if (pixbuf) g_object_unref(pixbuf);
  gtk_status_icon_set_name(tray.status_icon, tray.config.id.c_str());
  gtk_status_icon_set_title(tray.status_icon, tray.config.tooltip.c_str());
  gtk_status_icon_set_tooltip_text(tray.status_icon, tray.config.tooltip.c_str());
  g_signal_connect(tray.status_icon, "button-press-event", G_CALLBACK(on_button), &tray);
  g_signal_connect(tray.status_icon, "button-release-event", G_CALLBACK(on_button), &tray);
  g_signal_connect(tray.status_icon, "popup-menu", G_CALLBACK(on_popup_menu), &tray);
  g_signal_connect(tray.status_icon, "activate", G_CALLBACK(on_activate), &tray);
  gtk_status_icon_set_visible(tray.status_icon, TRUE);
}

// Indicators take icons by name from a folder: our image goes into the
// private runtime folder as a PNG.
std::optional<std::filesystem::path> indicator_icon_file(const Tray& tray) {
  if (!tray.config.icon) return std::nullopt;
  auto dir = platform::private_runtime_dir();
  if (!dir) return std::nullopt;
  GdkPixbuf* pixbuf = icon_pixbuf(*tray.config.icon);
  if (!pixbuf) return std::nullopt;
  std::filesystem::path file = *dir / (tray.config.id + ".png");
  bool saved = gdk_pixbuf_save(pixbuf, file.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
  if (!saved) return std::nullopt;
  return file;
}

// With a saved image the icon's name is the id and the search folder is where the file lies: id
// "main" is found as main.png. Without one the fallback name is looked up in the desktop's theme.
void build_indicator(Tray& tray) {
  auto icon_file = indicator_icon_file(tray);
  std::string icon_name = icon_file ? tray.config.id : kFallbackIconName;
  tray.indicator = app_indicator_new(tray.config.id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (icon_file) app_indicator_set_icon_theme_path(tray.indicator, icon_file->parent_path().c_str());
  app_indicator_set_title(tray.indicator, tray.config.tooltip.c_str());
  app_indicator_set_menu(tray.indicator, GTK_MENU(tray.menu));
  // An indicator reports no clicks; the middle button activates the first
  // menu entry instead.
  GList* children = gtk_container_get_children(GTK_CONTAINER(tray.menu));
  if (children) app_indicator_set_secondary_activate_target(tray.indicator, GTK_WIDGET(children->data));
  // Frees the list alone; the entries still belong to the menu.
  g_list_free(children);
  // A new indicator starts out passive, which hides it.
  app_indicator_set_status(tray.indicator, APP_INDICATOR_STATUS_ACTIVE);
}

}  // namespace

Result<void> tray_build(const AppHandle& app, TrayConfig config) {
  QM_ASSERT_MAIN_THREAD();
  if (!gdk_display_get_default()) return Err("no display for the tray icon");
  if (trays().contains(config.id)) return Errf("a tray icon '{}' already exists", config.id);
  auto tray = std::make_unique<Tray>();
  tray->app = app;
  tray->config = std::move(config);
  tray->menu = build_menu(*tray);
  // The bus is asked only when no XEmbed tray was found, which spares the main thread a blocking
  // call.
  if (!xembed_host_present() && status_notifier_host_present()) {
    tray->kind = "indicator";
    build_indicator(*tray);
  } else {
    tray->kind = "status-icon";
    build_status_icon(*tray);
  }
  log::debug(kTarget, "tray icon {} built as {}", tray->config.id, tray->kind);
  std::string id = tray->config.id;
  // Only the owning pointer moves; the Tray stays at the address the signals were given.
  trays().emplace(std::move(id), std::move(tray));
  return {};
}

std::string tray_kind(const std::string& id) {
  auto it = trays().find(id);
  return it == trays().end() ? std::string() : it->second->kind;
}

}  // namespace qm::shell

G_GNUC_END_IGNORE_DEPRECATIONS

/*
 * Asks the desktop's file manager over D-Bus to show one path. The path is made absolute, checked
 * to exist and turned into a URI before a connection is opened, so a bad path never reaches the
 * bus. The call then blocks on a connection made for this one request. GLib failures become text
 * through one helper.
 */
#include "platform/reveal.h"

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/file_uri.h"

namespace qm::platform {
namespace {

constexpr const char* kService = "org.freedesktop.FileManager1";
constexpr const char* kObject = "/org/freedesktop/FileManager1";

template <typename T>
using GPtr = std::unique_ptr<T, void (*)(gpointer)>;

// Takes ownership of the error: it is freed here, so callers must not use it afterwards. An error
// sent by the other side loses the D-Bus error name GLib puts in front, which leaves the service's
// own text.
std::string take_message(GError* error) {
  if (!error) return "unknown error";
  if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
  std::string message = error->message;
  g_error_free(error);
  return message;
}

// A connection of our own rather than the process's shared one: the shared
// connection ends the process when the bus goes away, and other parts of the
// program (the keyring) use it too.
Result<GPtr<GDBusConnection>> session_bus() {
  GError* error = nullptr;
  GPtr<gchar> address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error), g_free);
  if (!address) return Errf("no session bus: {}", take_message(error));
  // A message bus needs both: the first runs the client side of the authentication, the second
  // makes GLib send the Hello call that gives the connection its unique name.
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* connection =
      g_dbus_connection_new_for_address_sync(address.get(), flags, nullptr, nullptr, &error);
  if (!connection) return Errf("no session bus: {}", take_message(error));
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return GPtr<GDBusConnection>(connection, g_object_unref);
}

}  // namespace

Result<void> reveal_in_file_manager(std::string_view path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return Err(ec.message());
  if (!std::filesystem::exists(absolute, ec)) return Err(ec ? ec.message() : "No such file or directory");
  std::string uri = TRY(file_uri_of(absolute.string()));
  GPtr<GDBusConnection> bus = TRY(session_bus());

  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri.c_str());
  GError* error = nullptr;
  // The call consumes the floating argument tuple, and building that tuple ends the array builder,
  // so neither is freed here.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), kService, kObject, kService, "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(kRevealTimeout.count()), nullptr, &error);
  // Closed before the reply is looked at, so the failure return below is covered too. It gets no
  // error slot, which keeps the call's own error intact for the message.
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  if (!reply) return Errf("the file manager did not show the file: {}", take_message(error));
  g_variant_unref(reply);
  return Ok();
}

}  // namespace qm::platform

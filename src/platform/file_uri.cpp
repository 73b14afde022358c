#include "platform/file_uri.h"

#include <glib.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace qm::platform {

Result<std::string> file_uri_of(std::string_view path) {
  // GLib takes a C string, which would end at the NUL and name a different file.
  if (path.find('\0') != std::string_view::npos) return Err("the path contains a NUL character");
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return Err(ec.message());
  GError* error = nullptr;
  std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(absolute.c_str(), nullptr, &error), g_free);
  if (!uri) {
    std::string why = error ? error->message : "not a local path";
    if (error) g_error_free(error);
    return Err(std::move(why));
  }
  return std::string(uri.get());
}

}  // namespace qm::platform

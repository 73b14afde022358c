// The interface's URI scheme. Requests are answered from the asset handler
// the program installs; the scheme is registered secure and CORS-enabled so
// module scripts and fetch work as they would over https.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "diag/log.h"
#include "shell/scheme_reply.h"
#include "shell/shell_core.h"

namespace qm::shell {
namespace {

constexpr std::string_view kTarget = QM_TARGET("shell::scheme");

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* weak = static_cast<std::weak_ptr<AppCore>*>(data);
  auto core = weak->lock();
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path ? raw_path : "/";
  if (!core || !core->assets) {
    finish_not_found(request);
    return;
  }
  std::optional<AssetResponse> response = core->assets(path);
  if (!response) {
    log::debug(kTarget, "asset not found: {}", path);
    finish_not_found(request);
    return;
  }
  auto* body = new std::string(std::move(response->body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             +[](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  scheme_reply_finish(request, stream, static_cast<gint64>(body->size()), response->mime, response->status,
                      response->headers);
  g_object_unref(stream);
}

}  // namespace

void scheme_register(const std::shared_ptr<AppCore>& core) {
  scheme_register_secure(core, kAppScheme, on_app_request);
  media_scheme_register(core);
}

}  // namespace qm::shell

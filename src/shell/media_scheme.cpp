// The local-media scheme in the web context: the request's path and Range
// header go to media_serve, and the answer's bytes are read from the file
// as the page takes them, never all at once (a clip runs to gigabytes).
#include <errno.h>
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "diag/log.h"
#include "shell/media_scheme.h"
#include "shell/scheme_reply.h"
#include "shell/shell_core.h"

namespace qm::shell {
namespace {

constexpr std::string_view kTarget = QM_TARGET("shell::scheme");

// A stream over `remaining` bytes of a file from `offset`, read with pread.
struct FileRangeStream {
  GInputStream parent;
  int fd;
  guint64 offset;
  guint64 remaining;
};
struct FileRangeStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(FileRangeStream, file_range_stream, G_TYPE_INPUT_STREAM)

gssize file_range_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
  auto* self = reinterpret_cast<FileRangeStream*>(stream);
  if (self->remaining == 0 || self->fd < 0) return 0;
  gsize want = static_cast<gsize>(std::min<guint64>(count, self->remaining));
  ssize_t got;
  do got = ::pread(self->fd, buffer, want, static_cast<off_t>(self->offset));
  while (got < 0 && errno == EINTR);
  if (got < 0) {
    int code = errno;
    g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(code), std::strerror(code));
    return -1;
  }
  self->offset += static_cast<guint64>(got);
  self->remaining -= static_cast<guint64>(got);
  return got;
}

void file_range_close_fd(FileRangeStream* self) {
  if (self->fd >= 0) ::close(self->fd);
  self->fd = -1;
}

gboolean file_range_close(GInputStream* stream, GCancellable*, GError**) {
  file_range_close_fd(reinterpret_cast<FileRangeStream*>(stream));
  return TRUE;
}

void file_range_finalize(GObject* object) {
  file_range_close_fd(reinterpret_cast<FileRangeStream*>(object));
  G_OBJECT_CLASS(file_range_stream_parent_class)->finalize(object);
}

void file_range_stream_class_init(FileRangeStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = file_range_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = file_range_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = file_range_close;
}

void file_range_stream_init(FileRangeStream* self) { self->fd = -1; }

GInputStream* file_range_stream_new(MediaResponse& response) {
  auto* stream = static_cast<FileRangeStream*>(g_object_new(file_range_stream_get_type(), nullptr));
  stream->fd = response.release_file();
  stream->offset = response.offset;
  stream->remaining = response.length;
  return G_INPUT_STREAM(stream);
}

// The user's clips are for the program's own pages: the outside pages of
// child views (ad surfaces) share the web context, and so the scheme, but
// hold no bridge and get nothing here. Main thread, as every scheme request.
bool asked_by_bridge_window(const AppCore& core, WebKitURISchemeRequest* request) {
  WebKitWebView* asker = webkit_uri_scheme_request_get_web_view(request);
  if (!asker) return false;
  for (const auto& [label, window] : core.windows_by_label)
    if (window->has_bridge() && window->native_web_view() == asker) return true;
  return false;
}

void on_media_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* weak = static_cast<std::weak_ptr<AppCore>*>(data);
  auto core = weak->lock();
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::optional<std::string_view> range;
  if (SoupMessageHeaders* asked = webkit_uri_scheme_request_get_http_headers(request))
    if (const char* value = soup_message_headers_get_one(asked, "Range")) range = value;
  const bool from_program = core && asked_by_bridge_window(*core, request);
  MediaResponse response =
      from_program ? media_serve(raw_path ? raw_path : "", range, core->media_scope) : MediaResponse{};
  if (!from_program) log::debug(kTarget, "media not served to a view without the bridge: {}", raw_path ? raw_path : "");
  else if (response.status == 404) log::debug(kTarget, "media not served: {}", raw_path ? raw_path : "");
  else log::debug(kTarget, "media served ({}): {}", response.status, raw_path ? raw_path : "");

  GInputStream* stream = response.file >= 0 ? file_range_stream_new(response)
                                            : g_memory_input_stream_new();
  scheme_reply_finish(request, stream, static_cast<gint64>(response.status < 300 ? response.length : 0), response.mime,
                      response.status, response.headers);
  g_object_unref(stream);
}

}  // namespace

void media_scheme_register(const std::shared_ptr<AppCore>& core) {
  scheme_register_secure(core, kFileScheme, on_media_request);
}

}  // namespace qm::shell

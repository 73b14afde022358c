/*
 * Hands the toolkit a heap copy of the URI and two callbacks, and renders the bytes only when some
 * program asks for them. answer_request serves each request and forget_uri frees the copy when the
 * ownership ends, so the copy outlives the call to clipboard_put_file.
 */
#include "platform/clipboard.h"

#include <gtk/gtk.h>

#include <array>
#include <string>

#include "util/thread.h"

namespace qm::platform {
namespace {

enum Target : guint { kUriList, kGnomeCopiedFiles };

std::array<GtkTargetEntry, 2> file_targets() {
  return {GtkTargetEntry{const_cast<gchar*>("text/uri-list"), 0, kUriList},
          GtkTargetEntry{const_cast<gchar*>("x-special/gnome-copied-files"), 0, kGnomeCopiedFiles}};
}

// The URI the clipboard holds, until the toolkit clears our ownership.
void answer_request(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  // info is the number file_targets gave the requested format, so it picks the layout without
  // comparing target names.
  const auto* uri = static_cast<const std::string*>(data);
  std::string text = info == kGnomeCopiedFiles ? "copy\n" + *uri : *uri + "\r\n";
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(text.data()), static_cast<gint>(text.size()));
}

void forget_uri(GtkClipboard*, gpointer data) { delete static_cast<std::string*>(data); }

}  // namespace

Result<void> clipboard_put_file(std::string_view file_uri) {
  QM_ASSERT_MAIN_THREAD();
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return Err("no display");
  GtkClipboard* clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
  auto targets = file_targets();
  auto* uri = new std::string(file_uri);
  // On failure the toolkit ignores both callbacks, so the copy is freed here; after success only
  // forget_uri may free it.
  if (!gtk_clipboard_set_with_data(clipboard, targets.data(), targets.size(), answer_request, forget_uri, uri)) {
    delete uri;
    return Err("the display refused the clipboard selection");
  }
  gtk_clipboard_set_can_store(clipboard, targets.data(), static_cast<gint>(targets.size()));
  return Ok();
}

}  // namespace qm::platform

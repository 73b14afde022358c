/*
 * Shows GTK's native folder chooser without blocking and passes the answer to a callback. The
 * request lives on the heap between the call that shows the dialog and its "response" signal,
 * which frees it.
 */
#include "platform/folder_picker.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <system_error>

#include "util/thread.h"

namespace qm::platform {
namespace {

// Owns the reference to the chooser, which no parent window holds; it must last until the
// response.
struct PendingPick {
  GtkFileChooserNative* chooser = nullptr;
  FolderChosen done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes ownership back, so the request is freed on return, after `done` has run.
  std::unique_ptr<PendingPick> pick(static_cast<PendingPick*>(data));
  std::optional<std::string> chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    // A location that is no local file (a network place) has no file name.
    if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      chosen = name;
      g_free(name);
    }
  }
  g_object_unref(pick->chooser);
  pick->done(std::move(chosen));
}

}  // namespace

void folder_pick(std::string_view title, const std::filesystem::path& initial, FolderChosen done) {
  QM_ASSERT_MAIN_THREAD();
  if (!gdk_display_get_default()) return done(std::nullopt);
  const std::string title_text(title);
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title_text.c_str(), nullptr,
                                                              GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  if (!chooser) return done(std::nullopt);
  std::error_code ec;
  if (std::filesystem::is_directory(initial, ec))
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), initial.c_str());
  // `done` is moved only here, after the early returns that still call it.
  auto* pick = new PendingPick{chooser, std::move(done)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), pick);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace qm::platform

/*
 * Decides which downloads of the web context may run and where they are saved. downloads_install
 * connects one handler for the whole context. For each new download that handler either cancels it
 * or connects three more, which choose the destination, set the finished file's mode and log a
 * failure.
 */
#include "shell/downloads.h"

#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <string>
#include <system_error>

#include "diag/log.h"
#include "platform/private_files.h"
#include "platform/user_dirs.h"
#include "shell/shell_core.h"

namespace qm::shell {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kTarget = QM_TARGET("shell::downloads");

// The link itself is examined, not its target, so a dangling symlink also counts as taken.
bool taken(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Whether the view belongs to a window that holds the bridge.
bool from_bridge_window(AppCore& core, WebKitWebView* view) {
  // A download that belongs to no view cannot be matched to a window and is refused.
  if (!view) return false;
  for (auto& [label, window] : core.windows_by_label)
    if (window->has_bridge() && window->native_web_view() == view) return true;
  return false;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  const fs::path folder = platform::user_downloads_dir();
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path target = download_free_path(folder, suggested ? suggested : "");
  gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
  if (!uri) {
    log::warn(kTarget, "no address for the download's destination {}", target.string());
    webkit_download_cancel(download);
    // TRUE marks the signal as handled, so WebKit does not choose a destination of its own.
    return TRUE;
  }
  // Another program may take the name after download_free_path checked it; the download then fails
  // instead of replacing that file.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  log::info(kTarget, "saving download to {}", target.string());
  return TRUE;
}

void on_finished(WebKitDownload* download, gpointer) {
  const gchar* destination = webkit_download_get_destination(download);
  gchar* path = destination ? g_filename_from_uri(destination, nullptr, nullptr) : nullptr;
  // The web view's processes make files under our private mask; a file the
  // user downloads is theirs, with the mode their own programs would give.
  if (path) ::chmod(path, 0666 & ~platform::user_file_mask());
  log::info(kTarget, "download saved: {}", path ? path : (destination ? destination : "?"));
  g_free(path);
}

// Cancelling also ends in this signal, so a download cancelled in on_decide_destination is logged
// here as well.
void on_failed(WebKitDownload*, GError* error, gpointer) {
  log::warn(kTarget, "download failed: {}", error && error->message ? error->message : "unknown error");
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  // The weak pointer keeps the signal from holding the core alive; once the core is gone,
  // downloads are refused.
  auto core = static_cast<std::weak_ptr<AppCore>*>(data)->lock();
  if (!core || !from_bridge_window(*core, webkit_download_get_web_view(download))) {
    log::warn(kTarget, "a download from a view without the bridge was refused");
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
}

}  // namespace

// Both slash kinds count as separators, and bytes from 0x80 up are kept, so UTF-8 names survive.
// "../../notes.txt. " becomes "notes.txt", ".profile" becomes "profile", and ".." is trimmed to
// nothing and becomes "download".
std::string download_file_name(std::string_view suggested) {
  std::string name(suggested);
  if (const std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
  std::string clean;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
  while (!clean.empty() && (clean.back() == ' ' || clean.back() == '.')) clean.pop_back();
  while (!clean.empty() && clean.front() == '.') clean.erase(0, 1);
  return clean.empty() ? std::string("download") : clean;
}

fs::path download_free_path(const fs::path& folder, std::string_view suggested) {
  const fs::path name = download_file_name(suggested);
  fs::path candidate = folder / name;
  const std::string stem = name.stem().string();
  const std::string extension = name.extension().string();
  // Only the last extension is split off: a taken "log.txt" leads to "log-2.txt", and "a.tar.gz"
  // to "a.tar-2.gz".
  for (int n = 2; taken(candidate); ++n) candidate = folder / (stem + "-" + std::to_string(n) + extension);
  return candidate;
}

void downloads_install(const std::shared_ptr<AppCore>& core) {
  // The boxed weak pointer belongs to the connection, and GLib deletes it through the lambda when
  // the handler is disconnected.
  g_signal_connect_data(core->web_context, "download-started", G_CALLBACK(on_download_started),
                        new std::weak_ptr<AppCore>(core),
                        +[](gpointer p, GClosure*) { delete static_cast<std::weak_ptr<AppCore>*>(p); },
                        static_cast<GConnectFlags>(0));
}

}  // namespace qm::shell

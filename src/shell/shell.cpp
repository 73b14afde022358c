/*
 * Sets up GTK and a WebKit context, runs the main loop and ends the process. The builder's setters
 * mostly fill one shared AppCore, which build() completes with the web context and run() drives. A
 * signal or an exit request first asks the run handler, which can refuse by setting a flag;
 * otherwise the exit code is stored and the loop quits, after which run() sends Exit and ends the
 * process. The automation setting and the default icon are read in build(), so they must be set
 * before it.
 */
#include "shell/shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

#include "diag/log.h"
#include "platform/data_dir.h"
#include "shell/downloads.h"
#include "shell/main_loop.h"
#include "shell/shell_core.h"
#include "shell/web_context_limits.h"
#include "util/thread.h"

namespace qm::shell {
namespace {

constexpr std::string_view kTarget = QM_TARGET("shell");
// Ends the process, or replaces it with a fresh run of the same binary and arguments. execv
// returns only on failure, in which case the process exits with `code` as usual.
[[noreturn]] void end_process(const std::shared_ptr<AppCore>& core) {
  int code = core->exit_code.load();
  if (core->restart_after_exit.load() && !core->arguments.empty()) {
    std::vector<char*> argv;
    // These pointers lead into the core's own strings, which must stay unchanged until execv.
    for (auto& arg : core->arguments) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // execv discards whatever stdio still has buffered, and so does _exit below.
    std::fflush(nullptr);
    execv("/proc/self/exe", argv.data());
  }
  std::fflush(nullptr);
  // A worker that did not end at the exit's join runs to the end of the
  // process; static destructors must not run under it.
  _exit(code);
}

// GLib calls this from the main loop, not inside the signal handler itself, so it may run ordinary
// code such as the run handler.
gboolean on_terminate_signal(gpointer data) {
  auto* weak = static_cast<std::weak_ptr<AppCore>*>(data);
  if (auto core = weak->lock()) {
    if (!core->run_handler) end_process(core);
    bool prevent = false;
    // The event points at the local flag, so the handler has to decide before it returns.
    RunEvent event{RunEventKind::ExitRequested, 0, &prevent};
    event.from_signal = true;
    core->run_handler(AppHandle(core), event);
    if (!prevent) {
      // An exit by signal reports 0, whatever code was stored earlier.
      core->exit_code = 0;
      gtk_main_quit();
    }
  }
  // Keeps the source installed, so after a refusal the next signal asks again.
  return G_SOURCE_CONTINUE;
}

// A WebDriver session drives the main window's own view: it is handed over
// when the session asks for a browsing context.
GtkWidget* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  auto* weak = static_cast<std::weak_ptr<AppCore>*>(data);
  auto core = weak->lock();
  if (!core || !core->automation_view) {
    log::warn(kTarget, "automation asked for a web view before the main window exists");
    return nullptr;
  }
  return GTK_WIDGET(core->automation_view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* weak = static_cast<std::weak_ptr<AppCore>*>(data);
  auto core = weak->lock();
  if (!core) return;
  log::info(kTarget, "automation session started");
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, core->automation_name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session gets a weak reference of its own, freed with this connection, independent of the
  // one passed in as `data`.
  g_signal_connect_data(session, "create-web-view", G_CALLBACK(on_automation_create_view),
                        new std::weak_ptr<AppCore>(core),
                        +[](gpointer p, GClosure*) { delete static_cast<std::weak_ptr<AppCore>*>(p); },
                        static_cast<GConnectFlags>(0));
}

void install_default_icon(const WindowIcon& icon) {
  // No icon at all is normal and passes silently; only pixel data that does not fit its dimensions
  // is logged.
  if (icon.rgba.empty() || icon.width <= 0 || icon.height <= 0) return;
  if (!icon.valid()) {
    log::warn(kTarget, "default window icon has the wrong size; not installed");
    return;
  }
  // g_bytes_new copies the pixels, so the pixbuf does not depend on `icon` staying alive.
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  // Four bytes per pixel with no row padding: a 32-pixel-wide icon has rows of 128 bytes.
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  gtk_window_set_default_icon(pixbuf);
  g_object_unref(pixbuf);
}

}  // namespace

void shell_fire_exit_requested(const std::shared_ptr<AppCore>& core, int code) {
  bool prevent = false;
  RunEvent event{RunEventKind::ExitRequested, code, &prevent};
  if (core->run_handler) core->run_handler(AppHandle(core), event);
  if (prevent) {
    // A refused exit also cancels the restart; otherwise a later plain exit would start the
    // program again.
    core->restart_after_exit = false;
    return;
  }
  // Stored before the loop quits, because run() reads it once gtk_main returns.
  core->exit_code = code;
  gtk_main_quit();
}

// The core exists from here on, so handle() works even before build().
ShellBuilder::ShellBuilder() : core_(std::make_shared<AppCore>()) {}

ShellBuilder& ShellBuilder::invoke_handler(InvokeHandler handler) {
  core_->invoke = std::move(handler);
  return *this;
}
ShellBuilder& ShellBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}
ShellBuilder& ShellBuilder::asset_handler(AssetHandler handler) {
  core_->assets = std::move(handler);
  return *this;
}
ShellBuilder& ShellBuilder::message_limit(MessageLimit limit) {
  core_->message_limit = std::move(limit);
  return *this;
}

ShellBuilder& ShellBuilder::media_scope(MediaScope scope) {
  core_->media_scope = std::move(scope);
  return *this;
}
ShellBuilder& ShellBuilder::shell_operations(ShellOperationHandler handler) {
  core_->shell_ops = std::move(handler);
  return *this;
}
// Hooks add up rather than replace each other, and run in the order added at the end of a
// successful build().
ShellBuilder& ShellBuilder::on_build(BuildHook hook) {
  build_hooks_.push_back(std::move(hook));
  return *this;
}
ShellBuilder& ShellBuilder::default_window_icon(WindowIcon icon) {
  // The core gets a copy only of a valid icon; the builder keeps either kind, so that build() can
  // warn about a bad one.
  if (icon.valid()) core_->default_icon = icon;
  default_icon_ = std::move(icon);
  return *this;
}
ShellBuilder& ShellBuilder::automation(bool allowed, std::string application_name) {
  core_->automation_allowed = allowed;
  core_->automation_name = std::move(application_name);
  return *this;
}


AppHandle ShellBuilder::handle() const { return AppHandle(core_); }

Result<void> ShellBuilder::build(int argc, char** argv) {
  auto core = core_;
  // Copied before gtk_init_check, which removes the options it knows from argv; a restart needs
  // the full list.
  for (int i = 0; i < argc; ++i) core->arguments.emplace_back(argv[i]);
  set_main_thread();
  // WebKit opens a local inspector listener whenever this is set; only a
  // WebDriver session started in automation mode may have one.
  if (!core->automation_allowed) unsetenv("WEBKIT_INSPECTOR_SERVER");
  if (!gtk_init_check(&argc, &argv)) return Err("cannot open the display (is DISPLAY set?)");
  install_default_icon(default_icon_);

  // The paths are temporaries that live until the end of this statement, long enough for GObject
  // to copy the strings.
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (platform::app_local_data_dir() / "webview").c_str(), "base-cache-directory",
      (platform::app_local_data_dir() / "webview-cache").c_str(), nullptr);
  // WebKit sizes its memory-pressure thresholds by the machine's memory (up
  // to 3 GB): until a web view passed a third of that it would never let go
  // of its caches. The interface needs a fraction of it; past these
  // thresholds WebKit releases decoded images, caches and compiled code.
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, kWebViewMemoryLimitMb);
  webkit_memory_pressure_settings_set_poll_interval(pressure, kWebViewMemoryPollSeconds);
  // Both settings are passed at construction, so they have to be ready before the context; it
  // keeps its own hold on them, and the local ones are released below.
  core->web_context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                      "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data);
  webkit_web_context_set_cache_model(core->web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Needs the web context created above, on which the schemes are registered.
  scheme_register(core);
  downloads_install(core);
  if (core->automation_allowed) {
    webkit_web_context_set_automation_allowed(core->web_context, TRUE);
    g_signal_connect_data(core->web_context, "automation-started", G_CALLBACK(on_automation_started),
                          new std::weak_ptr<AppCore>(core),
                          +[](gpointer p, GClosure*) { delete static_cast<std::weak_ptr<AppCore>*>(p); },
                          static_cast<GConnectFlags>(0));
  }

  // Set before the hooks run, so they see a finished build; a failed display leaves it unset.
  core->built = true;
  for (auto& hook : build_hooks_) hook(handle());
  return {};
}

// Does not return: the process ends in end_process, so code after the call and destructors in the
// caller do not run.
void ShellBuilder::run(RunEventHandler handler) {
  auto core = core_;
  core->run_handler = std::move(handler);
  // Both signal sources share this holder and stay installed until the process ends, so nothing
  // deletes it.
  auto* weak = new std::weak_ptr<AppCore>(core);
  g_unix_signal_add(SIGTERM, on_terminate_signal, weak);
  g_unix_signal_add(SIGINT, on_terminate_signal, weak);

  SetupHook setup = std::move(setup_);
  // Ready goes to the run handler before setup starts, so the handler cannot count on anything
  // setup creates.
  post_to_main([core, setup] {
    AppHandle app(core);
    if (core->run_handler) {
      RunEvent ready{RunEventKind::Ready};
      core->run_handler(app, ready);
    }
    if (!setup) return;
    Result<void> result;
    bool returned = run_catching_panic([&] { result = setup(app); });
    // After a panic `result` was never assigned, so `returned` is tested first and chooses the
    // message.
    if (!returned || !result) {
      std::string reason = returned ? result.error() : std::string("the setup step panicked");
      log::error(kTarget, "setup failed: {}", reason);
      std::fprintf(stderr, "error while running the application: %s\n", reason.c_str());
      core->exit_code = 1;
      // A failed setup ends the process directly: the handler gets no Exit event.
      end_process(core);
    }
  });

  gtk_main();
  // Carries the final code but no flag to set, so at this point the exit can no longer be refused.
  RunEvent exit_event{RunEventKind::Exit, core->exit_code.load()};
  if (core->run_handler) core->run_handler(handle(), exit_event);
  end_process(core);
}

}  // namespace qm::shell

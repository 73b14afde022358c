#include "app/app_run.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "adsurface/manager.h"
#include "app/app_commands.h"
#include "app/app_threads.h"
#include "app/exit_routine.h"
#include "app/main_window.h"
#include "app/fatal.h"
#include "app/ingest_history_view.h"
#include "app/ingest_state.h"
#include "app/lifecycle.h"
#include "app/setup.h"
#include "app/single_instance.h"
#include "app/window_events.h"
#include "buildlab/catalog/catalog_cache.h"
#include "c4/manager.h"
#include "capture/commands/media_base.h"
#include "capture/commands/media_scope.h"
#include "platform/heap_release.h"
#include "platform/private_files.h"
#include "platform/ptrace_access.h"
#include "capture/export/export_run.h"
#include "capture/manager.h"
#include "commands/dispatcher.h"
#include "context/context.h"
#include "diag/diag_init.h"
#include "diag/log.h"
#include "diag/session_marker.h"
#include "diag/timing.h"
#include "discord/manager.h"
#include "friends/manager.h"
#include "hero_swaps/hero_swap_tracker.h"
#include "history/manager.h"
#include "hotkeys/manager.h"
#include "lfg/manager.h"
#include "livepush/manager.h"
#include "quests/manager.h"
#include "reader/reader.h"
#include "recorder/field_log.h"
#include "shell/single_instance.h"
#include "store/app_store.h"
#include "telemetry/log_hook.h"
#include "telemetry/manager.h"
#include "telemetry/panic.h"
#include "updater/state.h"
#include "util/owned_threads.h"
#include "util/time.h"

namespace qm::app {
namespace {

constexpr std::string_view kTarget = QM_ROOT_TARGET;
// How long the exit waits for the capture engine to close a recording; the
// file stays playable without it, the exit must not hang on it.
constexpr auto kCaptureStopAtExit = std::chrono::seconds(3);

template <typename T>
std::shared_ptr<T> or_fatal(Result<std::shared_ptr<T>> result, const char* what) {
  if (!result) fatal(fmt::format("{}: {}", what, result.error()));
  return std::move(*result);
}

// The context is built on a thread with an 8 MiB stack that the main thread
// joins at once; no partial context is ever used.
context::AppContext build_context_on_large_stack() {
  struct Job {
    context::EmbeddedAssetStore assets = context::embedded_asset_store();
    Result<context::AppContext> context = Err("not built");
    bool returned = false;
  } job;
  ThreadOwner builder("context-build");
  auto started = builder.start("gen-app-context", [&job] {
    job.context = context::context_thread_main(job.assets);
    job.returned = true;
  }, 8 * 1024 * 1024);
  if (!started) fatal(fmt::format("unable to create thread with 8MiB stack: {}", started.error()));
  (void)builder.join_until(std::chrono::steady_clock::now() + std::chrono::hours(24));
  if (!job.returned || !job.context) {
    fatal(fmt::format("failed to create the generated application context: {}",
                      job.returned ? job.context.error() : std::string("the builder panicked")));
  }
  return std::move(*job.context);
}

bool has_switch(int argc, char** argv, std::string_view name) {
  for (int i = 1; i < argc; ++i)
    if (name == argv[i]) return true;
  return false;
}

// app.db opens on a thread of its own while the toolkit starts: both take
// tens of milliseconds on a first start, and the window is the first thing
// built from the store. The main thread takes the store only after joining
// the opener, so no half-open store is ever used; a store that cannot be
// opened ends the program from the main thread.
class StoreOpening {
 public:
  StoreOpening() {
    if (!opener_.start("store-open", [this] { open(); })) open();
  }
  StoreOpening(const StoreOpening&) = delete;
  StoreOpening& operator=(const StoreOpening&) = delete;

  std::shared_ptr<store::AppStore> take() {
    (void)opener_.join_until(std::chrono::steady_clock::now() + std::chrono::hours(24));
    if (!store_) fatal(error_);
    diag::timing_record_phase("store_open", took_);
    return std::move(store_);
  }

 private:
  void open() {
    MonoTime start = mono_now();
    try {
      store_ = store::app_store_open();
    } catch (const store::StoreUnavailable& e) {
      error_ = e.what();
    }
    took_ = mono_now() - start;
  }

  std::shared_ptr<store::AppStore> store_;
  std::string error_ = "app.db: the opener panicked";
  std::chrono::steady_clock::duration took_{};
  // Last, so that it joins before the results go.
  ThreadOwner opener_{"store-opening"};
};

// What the main window is built from: the start-up's threads, the stored
// window and acceleration preferences, and the ad surfaces it closes and
// creates.
void manage_window_state_objects(const shell::AppHandle& app, std::shared_ptr<AppThreads> threads,
                                 StoreOpening& store) {
  app.manage(std::move(threads));
  app.manage(store.take());
  app.manage(std::make_shared<adsurface::AdSurfaceManager>());
}

// The rest: built while the window's web process starts. Nothing here is
// reached before the main loop runs, which is when the page's first
// commands and the window's events are served.
void manage_state_objects(const shell::AppHandle& app) {
  app.manage(std::make_shared<reader::GameReader>());
  app.manage(std::make_shared<hero_swaps::HeroSwapTracker>());
  app.manage(std::make_shared<buildlab::BuildLabState>());
  app.manage(std::make_shared<hotkeys::HotkeyManager>());
  app.manage(lfg::lfg_manager_new());
  app.manage(c4::c4_manager_new());
  app.manage(std::make_shared<quests::QuestManager>());
  app.manage(friends::friends_manager_new());
  auto history = history::history_manager_new();
  app.manage(history);
  app.manage(ingest_shared_new(app, ingest_history_view_new(history)));
  app.manage(telemetry::telemetry_manager_new());
  app.manage(updater::updater_state_new(diag::kAppVersion));
  features_follow_main_window(app);
  app.manage(std::make_shared<recorder::FieldLogRecorder>());
  app.manage(or_fatal(discord::discord_manager_new(), "spawn discord-rpc thread"));
  app.manage(or_fatal(livepush::livepush_manager_new(app.state<store::AppStore>()), "spawn live-push thread"));

  MonoTime capture_start = mono_now();
  app.manage(or_fatal(capture::capture_manager_new(), "spawn obs-capture thread"));
  diag::timing_record_phase("capture_manager", mono_now() - capture_start);
  // The media engine's road to local files, opened when first asked for.
  std::weak_ptr<shell::AppHost> host = app.host();
  app.manage(std::make_shared<capture::MediaBase>(capture::MediaBase{[host]() -> Result<std::string> {
    auto alive = host.lock();
    if (!alive) return Err("the application has ended");
    return shell::media_base_url(shell::AppHandle(alive));
  }}));
}

}  // namespace

bool shutting_down(const shell::AppHandle& app) { return app_lifecycle(app).shutting_down.load(); }
void set_shutting_down(const shell::AppHandle& app) { app_lifecycle(app).shutting_down.exchange(true); }

void app_run_event(const shell::AppHandle& app, shell::RunEvent& event) {
  if (event.kind == shell::RunEventKind::Exit) {
    // The main loop has ended: app.db is closed, so that no journal is left
    // beside it. A worker still writing then gets an error, never half a
    // write.
    if (auto store = app.state<store::AppStore>()) store->close();
    return;
  }
  if (event.kind != shell::RunEventKind::ExitRequested) return;
  // A termination signal from the session is an orderly stop: it takes the
  // exit routine like the tray's Exit does.
  if (event.from_signal && !shutting_down(app)) app_prepare_shutdown(app);
  if (shutting_down(app)) {
    // A running recording is closed before the process ends.
    if (auto capture = app.state<capture::CaptureManager>()) (void)capture::capture_engine_shutdown(*capture, kCaptureStopAtExit);
    // An export's ffmpeg must not run on without the process; the workers
    // are stopped and waited for, briefly.
    capture::export_runs_end_all();
    threads_stop_and_join();
    diag::session_mark_clean_exit();
    diag::log_guard_flush();
    return;
  }
  *event.prevent = true;
}

void app_run(int argc, char** argv, const AppRunOptions& options) {
  // Asked by installers and players alike; it must answer even while
  // another instance runs, so it comes before anything else.
  if (has_switch(argc, argv, "--version")) {
    std::printf("%s %s\n", diag::kProductName, diag::kAppVersion);
    std::exit(0);
  }
  platform::capabilities_keep_to_self();
  // Before any thread and any file: what the program writes is its user's.
  platform::private_files_from_now();
  // And what its threads free goes back to the system as they free it.
  platform::heap_thresholds_keep();
  // The threads of the start-up's own work, from the pruner on; managed
  // state once the application handle exists.
  auto threads = std::make_shared<AppThreads>();
  diag::diag_init(threads->diag);
  log::info(kTarget, "keyboard-layout cache deadlock fix v1 active");
  single_instance_pregate();
  telemetry::panic_hook_install();
  // The interface's log stream flows once the setup step has handed over
  // the application handle, and only while the main window exists.
  shell::ShellBuilder builder;
  shell::AppHandle app = builder.handle();
  telemetry::log_hook_install(
      [app] { return main_window_present(app) ? log_layer_sender() : nullptr; });

  // The shell's facilities, in order: the single instance first, so that a
  // launch handed over to a running instance ends before anything else
  // happens at build time. The opener, deep links, window state and launch
  // at login need no registration; the updater and global shortcuts add
  // theirs when they are part of the program.
  shell::single_instance_facility(builder, second_instance_forwarded);
  StoreOpening store;

  auto table = std::make_shared<commands::CommandTable>();
  register_all_commands(*table);
  builder.invoke_handler([table](const shell::AppHandle& handle, shell::Invocation& invocation) {
    return commands::invoke_dispatch(*table, handle, invocation);
  });
  builder.message_limit([table](std::string_view command, std::optional<std::string_view> key) {
    return table->message_bytes_limit(command, key);
  });
  context::AppContext context = build_context_on_large_stack();
  SetupContext setup_context{context.deep_link_schemes, context.facilities.value("updater", Json::object())};
  if (options.updater_pubkey) setup_context.updater_settings["pubkey"] = *options.updater_pubkey;
  builder.setup([setup_context](const shell::AppHandle& handle) { return app_setup(handle, setup_context); });
  builder.asset_handler(context.assets);
  builder.media_scope(capture::media_scope());
  builder.shell_operations(context.shell_operations);
  builder.default_window_icon(context.default_icon);
  // End-to-end tests drive the real window through WebDriver.
  builder.automation(has_switch(argc, argv, "--automation"), "quillmarsh-rarivuzaz");

  if (auto built = builder.build(argc, argv); !built) fatal("error while building the application: " + built.error());
  manage_window_state_objects(app, std::move(threads), store);
  // The window first: its web view's processes take longer to start than
  // the state objects and the setup step take to be built, so they start
  // side by side and the page loads as soon as the main loop runs.
  first_window_open(app);
  manage_state_objects(app);
  builder.run(app_run_event);
}

}  // namespace qm::app

#include "app/setup.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "app/app_threads.h"
#include "app/fatal.h"
#include "app/first_reveal.h"
#include "app/lifecycle.h"
#include "app/main_window.h"
#include "app/pending_update.h"
#include "app/private_folders.h"
#include "app/sign_in_prompt.h"
#include "app/poller_host.h"
#include "app/tray_menu.h"
#include "app/updater_host.h"
#include "c4/state.h"
#include "c4/worker.h"
#include "capture/ffmpeg/locate.h"
#include "capture/manager.h"
#include "capture/session/render_pipeline.h"
#include "capture/store/capture_error_event.h"
#include "capture/triggers/auto_capture_state.h"
#include "capture/export/export_script.h"
#include "capture/triggers/capture_leftovers.h"
#include "backend/auth/sign_in.h"
#include "backend/commands.h"
#include "backend/registration.h"
#include "diag/data_folder_watch.h"
#include "diag/diag_init.h"
#include "diag/engine.h"
#include "diag_report/crash_report.h"
#include "reader/reader.h"
#include "store/ledger.h"
#include "diag/log.h"
#include "diag/session_identity.h"
#include "diag/session_marker.h"
#include "diag/timing.h"
#include "diag/vitals.h"
#include "friends/worker.h"
#include "heartbeat/heartbeat.h"
#include "history/worker.h"
#include "history/workers.h"
#include "app/hotkey_host.h"
#include "lfg/state.h"
#include "lfg/worker.h"
#include "matches/match_work_from_handle.h"
#include "poller/poller.h"
#include "reader/core/reader_scans.h"
#include "shell/deep_link.h"
#include "shell/desktop.h"
#include "shell/single_instance.h"
#include "shell_interface/event_sender.h"
#include "shell_interface/text_sender.h"
#include "store/app_store.h"
#include "syscheck/syscheck.h"
#include "telemetry/ui_log_line.h"
#include "telemetry/worker.h"
#include "updater/worker.h"
#include "util/json.h"
#include "util/owned_threads.h"
#include "util/repeating_task.h"
#include "util/text.h"
#include "util/time.h"
#include "wsclient/socket_env.h"
#include "platform/data_dir.h"
#include "platform/window_ping.h"
#include "updater/facility/installer.h"

namespace qm::app {
namespace {

// Before the poller starts: its ticks drive auto-capture, whose recording
// requests go through their own lane to the engine.
void manage_auto_capture(const shell::AppHandle& app) {
  auto manager = app.state<capture::CaptureManager>();
  // Held weakly: the application holds auto-capture.
  const std::weak_ptr<shell::AppHost> host = app.host();
  capture::AutoCaptureReach reach{.saving = {.settings = app.state<store::AppStore>(),
                                             .clips = capture::clip_index_of(manager),
                                             .clip_saved = shell::EventSender(host, capture::kClipSavedEvent)},
                                  .capture_error = shell::EventSender(host, capture::kCaptureErrorEvent),
                                  .status = shell::EventSender(host, telemetry::kLogEvent)};
  auto auto_capture = capture::AutoCapture::create(
      [manager] { return manager ? capture::capture_engine_sender(*manager) : capture::CaptureSender(); },
      std::move(reach));
  if (!auto_capture) fatal("spawn capture-lane thread: " + auto_capture.error());
  app.manage(*auto_capture);
}

// What the last run left behind and what an earlier version left open to
// other users, set right once at start. A run that ended uncleanly may have
// been recording a match until its last moments; recordings since shortly
// before its last sign of life are its. The sweep runs ffmpeg, so it has a
// thread of its own.
void startup_sweep_start(const shell::AppHandle& app, ThreadOwner& threads) {
  auto manager = app.state<capture::CaptureManager>();
  constexpr std::uint64_t kBeforeLastSign = 10 * 60 * 1000;
  std::optional<capture::UncleanRun> unclean;
  if (auto previous = diag::previous_session_get()) {
    const std::uint64_t since = previous->last_seen_ms > kBeforeLastSign ? previous->last_seen_ms - kBeforeLastSign : 0;
    unclean = capture::UncleanRun{std::max(previous->started_at_ms, since), diag::process_start_ms()};
  }
  auto started = threads.start("capture-sweep", [app, manager, unclean] {
    private_folders_close();
    capture::export_scratch_leftovers_remove();
    // The clip index may still be opening: this thread waits for it.
    auto clips = manager ? manager->clip_store.shared() : nullptr;
    if (!clips) return;
    capture::capture_leftovers_sweep([app](const capture::ClipRecord& clip) { app.emit(capture::kClipSavedEvent, clip); },
                                     *clips, unclean, diag::process_start_ms());
  });
  if (!started) log::warn(QM_TARGET("capture::triggers"), "auto-capture: leftovers sweep not started: {}", started.error());
}

constexpr std::string_view kTarget = QM_ROOT_TARGET;
constexpr const char* kBrowserArgsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
constexpr const char* kNoGpuFlags = "--disable-gpu --disable-gpu-compositing";

std::mutex g_slot_mutex;
std::optional<shell::EventSender<telemetry::UiLogLine>> g_log_sender;

// Once set, later writes are ignored, and it is never cleared: the logging
// pipeline holds on to it.
void set_log_sender(const shell::AppHandle& app) {
  std::lock_guard lock(g_slot_mutex);
  if (!g_log_sender) g_log_sender = shell::EventSender(app, telemetry::kLogEvent);
}

// What the vitals thread may know of the windows without touching them off
// the main thread: refreshed each time the main thread answers a ping.
std::atomic<bool> g_webview_window_exists{false};
std::atomic<bool> g_main_window_exists{false};

diag::DiagHost diag_host(const shell::AppHandle& app) {
  diag::DiagHost host;
  host.post_to_main = [app](std::function<void()> ping) {
    return app.run_on_main([app, ping = std::move(ping)] {
      ping();
      g_webview_window_exists.store(!app.windows().empty());
      g_main_window_exists.store(app.get_window(kMainWindowLabel) != nullptr);
    });
  };
  host.main_window_hung = []() -> std::optional<bool> {
    if (!g_main_window_exists.load()) return std::nullopt;
    return platform::own_windows_unresponsive(std::chrono::milliseconds(250));
  };
  host.has_webview_window = [] { return g_webview_window_exists.load(); };
  // The diagnostics send one event, the vitals sample, as the text its codec
  // wrote.
  host.emit = [vitals = shell::TextSender(app, diag::kVitalsEvent)](std::string_view event, std::string_view text) {
    if (event == vitals.name()) vitals(text);
  };
  return host;
}

template <typename F>
void timed_phase(const char* phase, F&& step) {
  MonoTime start = mono_now();
  step();
  diag::timing_record_phase(phase, mono_now() - start);
}

// Threads the program runs without when they cannot start; the failure is
// logged.
void start_or_log(ThreadOwner& owner, const char* name, std::function<void()> body) {
  log::thread_started(kTarget, name, owner.start(name, std::move(body)));
}

void task_start_or_log(ThreadOwner& owner, const char* name, const RepeatingTask& task) {
  log::thread_started(kTarget, name, task.start(owner, name));
}

bool automation_requested(const std::vector<std::string>& args) {
  return std::ranges::find(args, std::string_view("--automation")) != args.end();
}

// A WebDriver session keeps GL compositing for its screenshots; a test of
// the picture and playback users get sets this variable (to 1) and takes
// its screenshots from the X server instead. Outside automation mode it
// means nothing.
constexpr const char* kAutomationUserCompositingVariable = "QUILLMARSH_AUTOMATION_USER_COMPOSITING";

bool automation_keeps_gl(const std::vector<std::string>& args) {
  if (!automation_requested(args)) return false;
  const char* user = platform::env_nonempty(kAutomationUserCompositingVariable);
  return user == nullptr || std::string_view(user) != "1";
}

void apply_hardware_acceleration(const shell::AppHandle& app) {
  auto store = app.state<store::AppStore>();
  auto args = browser_args_without_gpu(store ? store::pref_general_bool(*store, "hardwareAcceleration") : std::nullopt,
                                       std::getenv(kBrowserArgsVariable));
  if (!args) {
    // Without graphics hardware WebKit's accelerated compositing runs on
    // Mesa's software renderer: the same picture, drawn again through GL
    // textures that cost the web view more than doubled memory and steady
    // processor time. A WebDriver session keeps it unless asked not to:
    // WebKit never answers its screenshots of a view composited without GL.
    if (!capture::software_rendering_expected() || automation_keeps_gl(app.args())) return;
    shell::set_hardware_acceleration(false);
    log::info(kTarget, "no graphics hardware: web views are built with WebKit's hardware acceleration policy set to "
                       "never (composited in software without GL)");
    return;
  }
  if (::setenv(kBrowserArgsVariable, args->c_str(), 1) != 0) fatal("cannot set the web-view launch flags");
  shell::set_hardware_acceleration(false);
  // The variable is kept for a web runtime that reads it; WebKitGTK does not,
  // and what takes effect is the views' own acceleration policy.
  log::info(kTarget,
            "hardware acceleration off (general.hardwareAcceleration=false): web views are built with WebKit's "
            "hardware acceleration policy set to never");
}

void log_session_type() {
  auto type = syscheck::session_type_from_env();
  if (!type) return;
  constexpr std::string_view target = QM_TARGET("syscheck");
  if (*type == "wayland")
    log::warn(target, "session type: wayland — replay capture is unvalidated on Wayland (X11 is the reference); "
                      "please report capture results");
  else
    log::info(target, "session type: {}", *type);
}

// Starts a feature's worker, on its manager's own threads, with the
// receiving end the manager still holds; a manager whose end was taken
// already gets no second worker. The end moves into the thread (boxed, as
// std::function needs a copyable body).
template <typename Manager, typename Body>
void start_channel_worker(const shell::AppHandle& app, const char* name, Body body) {
  auto manager = app.state<Manager>();
  if (!manager) return;
  auto rx = manager->take_receiver();
  if (!rx) return;
  // The manager's stop (the program's, or its end) ends the channel, and
  // with it the worker.
  manager->threads.on_stop(rx->closer());
  auto boxed = std::make_shared<std::decay_t<decltype(*rx)>>(std::move(*rx));
  start_or_log(manager->threads, name, [app, manager, boxed, body] { body(app, *manager, std::move(*boxed)); });
}

history::HistoryWork history_work_of(const shell::AppHandle& app) {
  history::HistoryWork work{.store = app.state<store::AppStore>(),
                            .manager = app.state<history::HistoryManager>(),
                            .progress_event = shell::EventSender(app, history::kHistoryProgressEvent)};
  if (auto reader = app.state<reader::GameReader>()) work.scans_now = reader::scan_memory_now(std::move(reader));
  return work;
}

// What a service socket's worker sends and reads of the program: the party
// finder's and the board game's documents, each on its declared event.
ws::SocketEnv socket_env_of(const shell::AppHandle& app) {
  // The sockets' documents are written by their codecs; each goes out on
  // its declared event.
  const std::array senders{shell::TextSender(app, lfg::kLfgEvent), shell::TextSender(app, c4::kC4Event)};
  return ws::socket_env_for(
      [senders](std::string_view event, std::string_view text) {
        for (const shell::TextSender& send : senders)
          if (send.name() == event) return send(text);
      },
      app.state<store::AppStore>());
}

friends::FriendsWork friends_work_of(const shell::AppHandle& app) {
  friends::FriendsWork work{.friends_event = shell::EventSender(app, friends::kFriendsEvent)};
  if (auto reader = app.state<reader::GameReader>()) work.scans_now = reader::scan_memory_now(std::move(reader));
  return work;
}

void start_feature_workers(const shell::AppHandle& app) {
  start_channel_worker<lfg::LfgManager>(app, "lfg-ws", [](auto app, auto& manager, auto rx) {
    lfg::lfg_thread(socket_env_of(app), std::move(rx), manager.ui_state);
  });
  start_channel_worker<c4::C4Manager>(app, "c4-ws", [](auto app, auto& manager, auto rx) {
    c4::c4_thread(socket_env_of(app), std::move(rx), manager.ui_state);
  });
  start_channel_worker<friends::FriendsManager>(app, "friends", [](auto app, auto& manager, auto rx) {
    friends::friends_worker(friends_work_of(app), std::move(rx), manager.shared);
  });
  start_channel_worker<history::HistoryManager>(app, "history", [](auto app, auto&, auto rx) {
    history::history_worker(history_work_of(app), std::move(rx));
  });
  start_channel_worker<telemetry::TelemetryManager>(app, "telemetry", [](const shell::AppHandle& app, auto&, auto rx) {
    telemetry::telemetry_thread(std::move(rx), app.state<store::AppStore>());
  });
}

// The links of this launch are handled at once; telling the desktop about
// the schemes writes a file and may run its tools, which can take long: that
// is left to a thread of its own once the window is up.
void register_deep_links(const shell::AppHandle& app, const SetupContext& context) {
  shell::deep_link_on_open_url(app, context.deep_link_schemes, [app](const Json& urls) {
    backend::deep_link_open_url_handler(backend::sign_in_work_of(app), json_dump(urls),
                                        [app] { (void)main_window_show_or_build(app); });
  });
  after_first_reveal(app, [app, schemes = context.deep_link_schemes] {
    start_or_log(app_threads(app).setup, "deep-link-register", [schemes] {
      for (const auto& scheme : schemes) {
        if (auto registered = shell::deep_link_register(scheme); !registered) {
          log::warn(kTarget, "failed to register deep-link scheme: {}", registered.error());
          break;
        }
      }
    });
  });
}

}  // namespace

const shell::EventSender<telemetry::UiLogLine>* log_layer_sender() {
  std::lock_guard lock(g_slot_mutex);
  return g_log_sender ? &*g_log_sender : nullptr;
}

std::optional<std::string> browser_args_without_gpu(std::optional<bool> hardware_acceleration,
                                                    const char* current_value) {
  if (hardware_acceleration != false) return std::nullopt;
  if (current_value && !trim(current_value).empty()) return std::string(current_value) + " " + kNoGpuFlags;
  return std::string(kNoGpuFlags);
}

void first_window_open(const shell::AppHandle& app) {
  set_log_sender(app);
  diag::session_marker_claim();
  // Waiting launches are released; a failure leaves them to their timeout.
  if (auto ready = shell::single_instance_signal_ready(app); !ready)
    log::debug(QM_TARGET("shell::single_instance"), "single-instance: not answering hand-overs: {}", ready.error());

  apply_hardware_acceleration(app);
  auto resources = shell::resource_dir();
  shell::set_resource_dir_slot(resources ? std::optional(*resources) : std::nullopt);
  capture::resource_folder_set(capture::resource_folder_locate());
  // What the first screen does not need waits until it is shown.
  if (launched_hidden(app.args())) app_lifecycle(app).after_reveal.reach();
  else (void)diag::timing_mark_window_build([&] { return main_window_show_or_build(app); });
  after_first_reveal(app, [app] {
    spawn_or_fatal(app_threads(app).setup, "ffmpeg-warmup", capture::ffmpeg_warmup_thread, "spawn ffmpeg warm-up thread");
  });
}

Result<void> app_setup(const shell::AppHandle& app, const SetupContext& context) {
  AppThreads& threads = app_threads(app);
  timed_phase("syscheck", log_session_type);
  auto reader = app.state<reader::GameReader>();
  manage_auto_capture(app);
  startup_sweep_start(app, threads.setup);
  timed_phase("poller_start", [&] {
    diag::engine_spawn(threads.engines, "poller",
                       [context = poller_context_new(app, reader)] { poller::engine_thread_main(context); });
  });
  diag::engine_task_start(threads.engines, "diag-vitals", diag::vitals_passes(diag_host(app)));

  auto store = app.state<store::AppStore>();
  if (store) {
    store::ledger_prune(*store);
    store::ledger_repeat_check(*store);
    store::ledger_record_session_start(store.get());
    // A data folder that cannot be written is recorded where the ledger can
    // still write: app.db when only the log failed, this session's memory
    // otherwise.
    diag::data_folder_watch().on_problem([store](const diag::DataFolderProblem& problem) {
      store::ledger_record(store.get(), "app", std::nullopt, "data_folder_problem", false, problem.to_json());
    });
    pending_update_report(*store, [store](const UpdateOutcome& outcome) {
      store::ledger_record(store.get(), "update", outcome.subject_id, outcome.stage, outcome.ok, outcome.detail);
    });
  }
  // The folders an earlier install moved aside or left half made; before any
  // install of this run can make new ones.
  if (auto installed = updater::install_target_of(platform::executable_path()))
    updater::install_leftovers_remove(*installed);
  diag::previous_session_crash_report(store.get());

  task_start_or_log(threads.setup, "match-discovery", poller::in_game_history_watch_task(postmatch_work_new(app), reader));
  // The sweeps are the history's work, on its manager's threads. These
  // phases time the start of each sweep's thread, not the sweep.
  auto history_manager = app.state<history::HistoryManager>();
  ThreadOwner& sweeps = history_manager ? history_manager->threads : threads.setup;
  const matches::MatchWork match_work = matches::match_work(app);
  timed_phase("repair_sweep_thread_start", [&] {
    start_or_log(sweeps, "match-repair-sweep", [match_work] { history::match_repair_sweep_pass(match_work); });
  });
  timed_phase("summary_reenrich_thread_start", [&] {
    start_or_log(sweeps, "summary-reenrich", [match_work] { history::summary_reenrich_pass(match_work); });
  });
  timed_phase("match_details_sweep_thread_start", [&] {
    task_start_or_log(sweeps, "match-details-sweep", history::match_details_sweep_task(match_work));
  });
  start_feature_workers(app);
  // Shared with the update commands, which arrive only once the window is
  // up.
  auto updater_host = updater_host_new(app, context.updater_settings);
  app.manage(updater_host);
  if (auto started = updater::updater_task(updater_host).start(threads.setup, "updater"); !started)
    fatal(fmt::format("start the updater task: {}", started.error()));
  spawn_or_fatal(threads.setup, "registration",
                 [store = app.state<store::AppStore>()] { backend::install_registration_thread(store); },
                 "spawn install-registration thread");
  task_start_or_log(threads.setup, "heartbeat", heartbeat::heartbeat_task(app.state<store::AppStore>()));

  app.manage(sign_in_host_new(app));
  register_deep_links(app, context);
  hotkeys_start(app);

  TRY(tray_build(app));
  diag::timing_startup_report();
  return {};
}

}  // namespace qm::app

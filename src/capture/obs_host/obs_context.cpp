#include "capture/obs_host/obs_context.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "capture/obs_host/log_bridge.h"
#include "platform/heap_release.h"
#include "util/utf8.h"
#include "util/owned_threads.h"
#include "util/thread.h"

namespace qm::capture {
namespace detail {

// What the command thread owns. It outlives the context object when the
// context is dropped, so the thread never reaches into freed memory.
struct ObsRuntime {
  ObsLibrary* library = nullptr;
  std::shared_ptr<void> display;
  ObsTracingLogger logger;
  std::atomic<std::thread::id> thread_id{};
  std::atomic<std::size_t> waiting{0};
};

}  // namespace detail

namespace {

using detail::ObsCommand;
using detail::ObsRuntime;

// One library per process: the flag is set by a start and cleared by the
// command thread once the library has shut down (or by a start that failed
// before the thread ran).
std::mutex g_context_mutex;
bool g_context_exists = false;

void context_flag_clear() {
  std::lock_guard lock(g_context_mutex);
  g_context_exists = false;
}

std::string video_reset_name(int code) {
  switch (static_cast<ObsVideoReset>(code)) {
    case ObsVideoReset::Fail: return "VideoResetFailed(Fail)";
    case ObsVideoReset::NotSupported: return "VideoResetFailed(NotSupported)";
    case ObsVideoReset::InvalidParam: return "VideoResetFailed(InvalidParam)";
    case ObsVideoReset::CurrentlyActive: return "VideoResetFailed(CurrentlyActive)";
    case ObsVideoReset::ModuleNotFound: return "VideoResetFailed(ModuleNotFound)";
    case ObsVideoReset::Success: break;
  }
  return fmt::format("VideoResetFailed({})", code);
}

// Loads the allow-listed modules from the library's own search paths. A name
// found in two places is loaded once, from the first.
void modules_load(ObsLibrary& library, const std::vector<std::string>& allowed) {
  std::set<std::string> loaded;
  for (const ObsModuleInfo& module : library.find_modules()) {
    if (std::find(allowed.begin(), allowed.end(), module.name) == allowed.end()) continue;
    if (!loaded.insert(module.name).second) continue;
    ObsRaw opened = nullptr;
    if (int code = library.open_module(module, &opened); code != 0 || !opened) {
      log::warn(kObsHostTarget, "capture: module {} could not be opened from {} (code {})", module.name,
                module.bin_path, code);
      continue;
    }
    if (!library.init_module(opened)) log::warn(kObsHostTarget, "capture: module {} failed to initialise", module.name);
  }
  for (const std::string& name : allowed)
    if (!loaded.contains(name)) log::warn(kObsHostTarget, "capture: module {} not found", name);
  library.post_load_modules();
}

// The start-up on the command thread; the failure's name on failure.
Result<void> runtime_initialize(ObsRuntime& runtime, const ObsStartup& startup, bool& started) {
  ObsLibrary& library = *runtime.library;
  library.set_crash_handler(obs_crash_handler, nullptr);
  obs_log_bridge_attach(&runtime.logger);
  library.set_log_handler(obs_log_handler, nullptr);
  library.set_x11_platform(runtime.display.get());
  if (!library.startup("en-US")) return Err("Failure");
  started = true;
  if (!library.reset_audio(startup.audio)) return Err("AudioResetFailed");
  if (int code = library.reset_video(startup.video); code != 0) return Err(video_reset_name(code));
  library.set_video_levels(300.0f, 1000.0f);
  modules_load(library, startup.modules);
  for (const ObsSourceType* type : startup.own_sources) library.register_audio_source(*type);
  for (const ObsVideoSourceType* type : startup.own_video_sources) library.register_video_source(*type);
  library.register_recording_output();
  return Ok();
}

// Runs when the command thread ends, normally or by an escaping exception:
// the library is shut down if it started, the log bridge detached, and the
// process may start a library again.
struct RuntimeTeardown {
  ObsRuntime& runtime;
  bool started = false;
  ~RuntimeTeardown() {
    ObsLibrary& library = *runtime.library;
    if (started) {
      for (std::uint32_t channel = 0; channel < kObsOutputChannels; ++channel) library.set_output_source(channel, nullptr);
      library.shutdown();
    }
    library.set_log_handler(nullptr, nullptr);
    obs_log_bridge_attach(nullptr);
    runtime.thread_id = std::thread::id{};
    context_flag_clear();
  }
};

void runtime_run(std::shared_ptr<ObsRuntime> runtime, ObsStartup startup, Receiver<ObsCommand> commands,
                 Sender<Result<void>> init_reply, Sender<bool> finished) {
  runtime->thread_id = std::this_thread::get_id();
  {
    RuntimeTeardown teardown{*runtime};
    Result<void> initialized = runtime_initialize(*runtime, startup, teardown.started);
    bool ok = initialized.has_value();
    init_reply.send(std::move(initialized));
    if (ok) {
      while (auto command = commands.recv()) {
        --runtime->waiting;
        run_catching_panic([&] { (*command)(); });
      }
    }
  }
  // The display connection closes here, before anyone learns the thread is
  // done: whoever waits may tear the X server down next.
  startup.display.reset();
  runtime->display.reset();
  // The library's threads (renderer, encoders, mixer) freed what they held
  // into arenas of their own; without this a recording's worth of it stays
  // in the program until the next one reuses some of it.
  const std::size_t in_use = platform::heap_release();
  log::debug(kObsHostTarget, "capture: library shut down; {} MiB of heap in use", in_use >> 20);
  finished.send(true);
}

}  // namespace

Result<std::shared_ptr<ObsContext>> ObsContext::start(ObsLibrary& library, ObsStartup startup) {
  if (library.get_version() == 0) return Err(obs_error_invalid_library());
  {
    std::lock_guard lock(g_context_mutex);
    if (g_context_exists) return Err(obs_error_already_running());
    g_context_exists = true;
  }
  if (!startup.display) {
    context_flag_clear();
    return Err(obs_error_startup("NoDisplay"));
  }
  auto runtime = std::make_shared<ObsRuntime>();
  runtime->library = &library;
  runtime->display = startup.display;
  runtime->logger = obs_tracing_logger_new(*startup.clock);
  auto [command_sender, command_receiver] = channel<ObsCommand>();
  auto [init_sender, init_receiver] = channel<Result<void>>();
  auto [finished_sender, finished_receiver] = channel<bool>();
  // The thread body is a std::function, which must be copyable: the
  // receiving end travels in a shared box.
  auto receiver_box = std::make_shared<Receiver<ObsCommand>>(std::move(command_receiver));
  auto threads = std::make_unique<ThreadOwner>("obs-context");
  auto spawned = threads->start("obs-runtime", [runtime, startup = std::move(startup), receiver_box,
                                              init_sender = std::move(init_sender),
                                              finished_sender = std::move(finished_sender)]() mutable {
    runtime_run(runtime, std::move(startup), std::move(*receiver_box), std::move(init_sender),
                std::move(finished_sender));
  });
  if (!spawned) {
    context_flag_clear();
    return Err(obs_error_startup(spawned.error()));
  }
  auto initialized = init_receiver.recv();
  if (!initialized || !*initialized) {
    command_sender.close();
    (void)finished_receiver.recv();
    if (!initialized) return Err(obs_error_runtime_channel("Failed to receive initialization result"));
    return Err(obs_error_startup(initialized->error()));
  }
  // The thread keeps running; its end is awaited by the destructor through
  // the runtime, which reports it on `finished`.
  auto context =
      std::shared_ptr<ObsContext>(new ObsContext(library, runtime, std::move(command_sender), std::move(threads)));
  context->finished_ = std::make_shared<Receiver<bool>>(std::move(finished_receiver));
  return context;
}

ObsContext::ObsContext(ObsLibrary& library, std::shared_ptr<detail::ObsRuntime> runtime,
                       Sender<detail::ObsCommand> commands, std::unique_ptr<ThreadOwner> threads)
    : library_(library), runtime_(std::move(runtime)), commands_(std::move(commands)), threads_(std::move(threads)) {}

ObsContext::~ObsContext() {
  commands_.close();
  // Dropped on the command thread itself (a handle released inside a call):
  // the thread ends after this call returns and cleans up on its own.
  if (on_command_thread()) return;
  if (finished_) (void)finished_->recv();
}

bool ObsContext::enqueue(detail::ObsCommand command) {
  std::size_t already = runtime_->waiting.fetch_add(1);
  if (already > kObsQueueWarnAt) log::warn(kObsHostTarget, "More than 50 queued commands. Try to batch them together.");
  if (commands_.send(std::move(command))) return true;
  --runtime_->waiting;
  return false;
}

std::size_t ObsContext::queued_commands() const { return runtime_->waiting.load(); }

bool ObsContext::on_command_thread() const { return runtime_->thread_id.load() == std::this_thread::get_id(); }

void ObsContext::release(ObsKind kind, ObsRaw raw) {
  // Refused only once the runtime has ended, which released everything.
  (void)call([kind, raw](ObsLibrary& lib) {
    switch (kind) {
      case ObsKind::Data: lib.data_release(raw); break;
      case ObsKind::Source: lib.source_release(raw); break;
      case ObsKind::Scene: lib.scene_release(raw); break;
      case ObsKind::SceneItem: lib.sceneitem_release(raw); break;
      case ObsKind::Output: lib.output_release(raw); break;
      case ObsKind::Encoder: lib.encoder_release(raw); break;
      case ObsKind::Volmeter: lib.volmeter_destroy(raw); break;
      case ObsKind::Feed: lib.video_feed_close(raw); break;
    }
  });
}

}  // namespace qm::capture

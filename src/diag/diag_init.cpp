/*
 * Brings diagnostics up in a fixed order and owns the guard of the session file's writer.
 * diag_init sets the identity and log level, opens the log file and installs the layers, and only
 * then logs what it learned earlier, such as a file that would not open. log_guard_sync and
 * log_guard_flush act on the guard it leaves behind and do nothing without one.
 */
#include "diag/diag_init.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "diag/data_folder_watch.h"
#include "diag/flight_recorder.h"
#include "diag/log.h"
#include "diag/log_file_writer.h"
#include "diag/log_layers.h"
#include "diag/log_level.h"
#include "diag/log_prune.h"
#include "diag/session_identity.h"
#include "diag/session_marker.h"
#include "platform/data_dir.h"
#include "util/owned_threads.h"
#include "util/time.h"

namespace qm::diag {
namespace fs = std::filesystem;

namespace {
constexpr std::string_view kTarget = QM_TARGET("diag");

std::mutex g_guard_mutex;
std::unique_ptr<LogWriterGuard> g_writer_guard;

// Colour stays on while NO_COLOR is unset or empty; any other value, even "0", turns it off.
bool console_colour() {
  const char* no_colour = std::getenv("NO_COLOR");
  return !(no_colour && *no_colour);
}
}  // namespace

std::string session_log_file_name(std::uint64_t unix_ms, const std::string& session_id) {
  return fmt::format("rarivuzaz-{}-{}.log", utc_compact_stamp(unix_ms), session_id.substr(0, 8));
}

void diag_init(ThreadOwner& threads) {
  std::string session_id = make_session_id();
  std::uint64_t start_ms = unix_ms_now();
  fs::path data_dir = platform::app_data_dir();
  struct stat info {};
  bool first_run = ::stat((data_dir / "app.db").c_str(), &info) != 0;
  set_session_identity(session_id, start_ms, first_run);

  log::Level level = log_level_from_variable(std::getenv(kLogLevelVariable));
  set_base_log_level(level);
  set_current_log_level(level);

  fs::path logs = logs_dir();
  std::error_code ec;
  // The error code is not read: if the folder is missing, opening the log file fails, and that is
  // reported once logging works.
  fs::create_directories(logs, ec);

  // No layer is installed yet, so what this finds is logged later by session_previous_check_log().
  session_previous_check();

  std::shared_ptr<LogFileWriter> writer;
  std::optional<std::string> log_file_error;
  fs::path log_path = logs / session_log_file_name(unix_ms_now(), session_id);
  if (auto opened = LogFileWriter::open(log_path)) {
    writer = *opened;
    set_session_log_path(log_path);
  } else {
    log_file_error = opened.error();
  }

  std::vector<std::unique_ptr<log::Layer>> layers;
  layers.push_back(make_console_layer(console_colour()));
  layers.push_back(make_flight_recorder_layer());
  layers.push_back(make_ui_log_layer());
  layers.push_back(make_telemetry_layer());
  // Without a log file the run goes on with the four layers above, and no guard is set.
  if (writer) {
    layers.push_back(make_session_file_layer(writer));
    std::lock_guard lock(g_guard_mutex);
    g_writer_guard = std::make_unique<LogWriterGuard>(writer);
  }
  log::install_layers(std::move(layers));
  set_flight_recorder_forwarder(flight_recorder_on_event);
  // A thread still running after its owner's end may use what the owner let
  // go of: the log names it as the exit names a thread that did not end.
  thread_overstay_handler_swap([](const std::string& owner, const std::string& thread) {
    log::emit(log::Level::Warn, kTarget, "thread outlived its owner", {log::F("thread", owner + "/" + thread)});
  });

  const auto& path = session_log_path();
  log::emit(log::Level::Info, kTarget, "rarivuzaz starting",
            {log::F("session", session_id), log::F("version", kAppVersion), log::F("product", kProductName),
             log::F("first_run", first_run), log::F("debug_build", false),
             log::F("log_file", path ? path->string() : std::string("<none>"))});

  session_previous_check_log();
  // Held back until the layers are installed, so that the ERROR line of report() reaches them.
  if (log_file_error)
    data_folder_watch().report({logs.string(), fmt::format("the session log could not be created: {}", *log_file_error)});

  // Comes after the previous-session check, which must not meet the marker of this run.
  session_marker_write();

  // Old logs then stay until a later run prunes them.
  log::thread_started(kTarget, "diag-prune", threads.start("diag-prune", [] { log_prune_thread(); }));
}

void log_guard_sync() {
  std::lock_guard lock(g_guard_mutex);
  // The lock is held through the wait, so a flush on another thread cannot destroy the guard in
  // the meantime.
  if (g_writer_guard) g_writer_guard->sync();
}

void log_guard_flush() {
  std::unique_ptr<LogWriterGuard> guard;
  {
    std::lock_guard lock(g_guard_mutex);
    // Moved out under the lock and destroyed outside it, so stopping the writer does not block
    // log_guard_sync(), which then finds no guard. A second flush resets an empty pointer.
    guard = std::move(g_writer_guard);
  }
  guard.reset();
}

}  // namespace qm::diag

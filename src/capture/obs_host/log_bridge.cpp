/*
 * Turns the capture library's printf-style lines into log records at a limited rate, and ends the
 * process on its fatal errors. obs_log_handler takes the bridge lock, formats the arguments, then
 * passes the text to obs_log_forward, which counts it against the attached logger's window. The
 * logger is borrowed, so it must stay alive until null is attached. The crash path shares the
 * formatter but takes no bridge lock.
 */
#include "capture/obs_host/log_bridge.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "diag/diag_init.h"
#include "diag/flight_recorder.h"
#include "util/utf8.h"

namespace qm::capture {
namespace {

std::mutex g_bridge_mutex;
ObsTracingLogger* g_attached = nullptr;

}  // namespace

ObsTracingLogger obs_tracing_logger_new(const Clock& clock) {
  ObsTracingLogger logger;
  logger.clock = &clock;
  logger.window_start = clock.mono();
  return logger;
}

std::string obs_tracing_logger_debug(const ObsTracingLogger& logger) {
  double seconds = std::chrono::duration<double>(logger.window_start.time_since_epoch()).count();
  return fmt::format("ObsTracingLogger {{ window_start: {:.3f}s, lines_this_window: {}, suppressed: {} }}", seconds,
                     logger.lines_this_window, logger.suppressed);
}

log::Level obs_log_level(int level) {
  // Only exactly 100 is an error; 99 and 101 both fall to the next test and become warnings.
  if (level == 100) return log::Level::Error;
  if (level < 300) return log::Level::Warn;
  if (level == 300) return log::Level::Info;
  return log::Level::Debug;
}

void obs_log_forward(ObsTracingLogger& logger, int level, std::string message) {
  MonoTime now = logger.clock->mono();
  // The cast truncates, so 999 ms gives 0 and the window stays open for a full second.
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - logger.window_start).count();
  if (elapsed >= 1) {
    if (logger.suppressed > 0)
      log::warn(log::kCaptureLibraryTarget, "{} log lines suppressed by rate limit", logger.suppressed);
    logger.suppressed = 0;
    logger.window_start = now;
    // The line that opens a window counts itself, so 99 more pass; the next makes the count 101
    // and is suppressed.
    logger.lines_this_window = 1;
  } else if (++logger.lines_this_window > kObsLogLinesPerWindow) {
    ++logger.suppressed;
    return;
  }
  log::emit(obs_log_level(level), log::kCaptureLibraryTarget, std::move(message));
}

std::string obs_log_line_format(const char* format, va_list args) {
  if (!format) return {};
  std::array<char, kObsLogLineMax> buffer;
  va_list copy;
  va_copy(copy, args);
  int written = std::vsnprintf(buffer.data(), buffer.size(), format, copy);
  va_end(copy);
  if (written < 0) return "(unformattable capture library line)";
  std::size_t length = static_cast<std::size_t>(written);
  // vsnprintf returns the length the whole text needs, without the terminator: 4095 bytes just
  // fit, 4096 are already cut.
  bool cut = length >= buffer.size();
  // A sequence the cut split is dropped whole, so the repair below does not
  // turn its remains into replacement characters.
  if (cut) length = utf8_cut_length(std::string_view(buffer.data(), buffer.size() - 1), buffer.size() - 1);
  std::string text = utf8_lossy(std::string_view(buffer.data(), length));
  if (cut) text += "…";
  return text;
}

void obs_log_handler(int level, const char* format, va_list args, void*) {
  std::lock_guard lock(g_bridge_mutex);
  if (!g_attached) return;
  obs_log_forward(*g_attached, level, obs_log_line_format(format, args));
}

void obs_log_bridge_attach(ObsTracingLogger* logger) {
  std::lock_guard lock(g_bridge_mutex);
  g_attached = logger;
}

void obs_crash_handler(const char* format, va_list args, void*) {
  log::error(kObsHostTarget, "capture: the capture library hit a fatal error: {}", obs_log_line_format(format, args));
  (void)diag::flight_recorder_dump("crash", true);
  // abort runs no destructors, so buffered log lines must be flushed before it.
  diag::log_guard_flush();
  std::abort();
}

}  // namespace qm::capture

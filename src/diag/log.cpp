/*
 * Carries each log event from its call site to the installed layers and renders events as text
 * lines. emit drops an event no layer wants, stamps the rest with time and place, and passes them
 * to dispatch, which offers them to the layers in order. The layer list is shared by all threads:
 * logging takes its lock shared, installing takes it exclusively. format_line only reads the
 * record, so a layer can call it while handling an event.
 */
#include "diag/log.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "util/text.h"
#include "util/time.h"

namespace qm::log {
namespace {

struct Pipeline {
  std::shared_mutex mutex;
  std::vector<std::unique_ptr<Layer>> layers;
};

// Built on first use, so code that logs during static initialisation finds it ready.
Pipeline& pipeline() {
  static Pipeline instance;
  return instance;
}

// A layer that logs while handling an event (telemetry, the interface
// bridge) would otherwise feed itself; nested events stop at the first level.
thread_local int t_dispatch_depth = 0;

}  // namespace

std::string_view level_upper(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
    case Level::Off: break;
  }
  return "OFF";
}

std::string_view level_lower(Level level) {
  switch (level) {
    case Level::Trace: return "trace";
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warn";
    case Level::Error: return "error";
    case Level::Off: break;
  }
  return "off";
}

// A time before 1970 gives 0 instead of wrapping to a huge unsigned value.
std::uint64_t Record::unix_ms() const {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// Waits for running dispatches to end, so it must not be called from a layer's on_event, whose
// thread still holds the lock shared.
void install_layers(std::vector<std::unique_ptr<Layer>> layers) {
  std::unique_lock lock(pipeline().mutex);
  pipeline().layers = std::move(layers);
}

bool enabled(Level level) {
  if (level == Level::Off) return false;
  std::shared_lock lock(pipeline().mutex);
  for (const auto& layer : pipeline().layers)
    if (level <= layer->max_level()) return true;
  return false;
}

void dispatch(Record record) {
  // An ordinary event arrives at depth 0. One that a layer logs while handling it arrives at depth
  // 1 and is still delivered; one logged while handling that arrives at depth 2 and is dropped.
  if (t_dispatch_depth > 1) return;
  ++t_dispatch_depth;
  {
    std::shared_lock lock(pipeline().mutex);
    for (const auto& layer : pipeline().layers) {
      // enabled() only says that some layer wants the level, so each layer's own limit is checked
      // again.
      if (record.level > layer->max_level()) continue;
      try {
        layer->on_event(record);
      } catch (...) {
        // A layer must never take a logging thread down with it.
      }
    }
  }
  --t_dispatch_depth;
}

// The result points into `file`, which must outlive it. For "/w/src/lib/src/diag/log.cpp" the walk
// tries "log.cpp", then "diag/log.cpp", and returns "src/diag/log.cpp", so the last source folder
// wins.
std::string_view call_site_file(const char* file) {
  if (!file) return {};
  std::string_view path = file;
  // Every event asks: one walk back over the folder separators.
  for (std::size_t at = path.rfind('/'); at != std::string_view::npos && at > 0; at = path.rfind('/', at - 1)) {
    const std::string_view rest = path.substr(at + 1);
    if (rest.starts_with("src/") || rest.starts_with("tests/")) return rest;
  }
  // The loop stops short of a slash at position 0, where `at - 1` would wrap, so a leading one is
  // handled here.
  if (path.starts_with("/src/") || path.starts_with("/tests/")) return path.substr(1);
  return path;
}

void emit(Level level, std::string_view target, std::string message, std::vector<Field> fields,
          std::source_location where) {
  if (!enabled(level)) return;
  Record record;
  record.file = call_site_file(where.file_name());
  record.line = where.line();
  record.level = level;
  record.time = std::chrono::system_clock::now();
  record.target = target;
  record.message = std::move(message);
  record.fields = std::move(fields);
  dispatch(std::move(record));
}

// The callback keeps the view, not a copy, so the target's text must outlive it. The place
// recorded is the emit call below, whoever invokes the callback.
std::function<void(std::string)> warn_reporter(std::string_view target) {
  return [target](std::string text) { emit(Level::Warn, target, std::move(text)); };
}

namespace {

// "2026-01-02T03:04:05.123456Z": the part up to the seconds is the same for
// every line of a second, so each thread keeps the last one it made.
void append_time(std::string& line, std::chrono::system_clock::time_point when) {
  // No real second matches -1, as times before 1970 are raised to 0, so a thread's first line
  // always builds the prefix.
  thread_local std::int64_t t_second = -1;
  thread_local std::string t_prefix;
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  if (micros < 0) micros = 0;
  const std::int64_t second = micros / 1'000'000;
  if (second != t_second) {
    const std::string full = utc_rfc3339_micros(when);
    t_prefix = full.substr(0, full.size() - 8);  // without ".123456Z"
    t_second = second;
  }
  line += t_prefix;
  char fraction[8] = {'.', '0', '0', '0', '0', '0', '0', 'Z'};
  auto rest = micros % 1'000'000;
  // Fills the digits from the right: 42 microseconds put '2' at index 6 and '4' at index 5, giving
  // ".000042Z".
  for (int i = 6; i >= 1; --i, rest /= 10) fraction[i] = static_cast<char>('0' + rest % 10);
  line.append(fraction, sizeof fraction);
}

}  // namespace

std::string format_line(const Record& record, bool colour) {
  std::string line;
  line.reserve(96 + record.message.size());
  append_time(line, record.time);
  line.push_back(' ');
  std::string_view level = level_upper(record.level);
  if (colour) {
    const char* code = "";
    switch (record.level) {
      case Level::Error: code = "\x1b[31m"; break;
      case Level::Warn: code = "\x1b[33m"; break;
      case Level::Info: code = "\x1b[32m"; break;
      case Level::Debug: code = "\x1b[34m"; break;
      default: code = "\x1b[35m"; break;
    }
    line += code;
  }
  // Pads to the width of "ERROR", so INFO and WARN get one leading space and the targets line up.
  for (std::size_t pad = level.size(); pad < 5; ++pad) line.push_back(' ');
  line += level;
  if (colour) line += "\x1b[0m";
  line.push_back(' ');
  line += record.target;
  line += ": ";
  line += record.message;
  for (const Field& field : record.fields) {
    line.push_back(' ');
    line += field.name;
    line.push_back('=');
    if (field.is_text) append_debug_quoted(line, field.value);
    else line += field.value;
  }
  return line;
}

}  // namespace qm::log

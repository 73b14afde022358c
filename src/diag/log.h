#pragma once
// The program's structured log: every event has a level, a target (the module
// path of the call site), a message and named fields. Events pass the layers
// that diag_init installs (console, flight recorder, interface, telemetry,
// session file), each with its own level filter.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

namespace qm::log {

// Ordered so that a level lets through every event whose value is <= its own.
enum class Level : std::uint8_t { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR" ("OFF" for Off).
std::string_view level_upper(Level level);
// "trace" ... "off".
std::string_view level_lower(Level level);

struct Field {
  std::string name;
  std::string value;
  bool is_text = false;  // text values are written quoted
};

template <typename T>
Field F(std::string name, const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return {std::move(name), value ? "true" : "false", false};
  } else if constexpr (std::is_arithmetic_v<T>) {
    return {std::move(name), fmt::format("{}", value), false};
  } else {
    return {std::move(name), fmt::format("{}", value), true};
  }
}

struct Record {
  Level level = Level::Info;
  std::chrono::system_clock::time_point time;
  std::string_view target;
  std::string message;
  std::vector<Field> fields;
  // The call site as call_site_file names it; empty when the event came
  // from elsewhere (a bridged library record).
  std::string_view file;
  std::uint32_t line = 0;
  std::uint64_t unix_ms() const;
  // The console and the session file write the same line; the first layer
  // that asks makes it (see plain_line in log_layers.h).
  mutable std::optional<std::string> plain_line_made;
};

// The file of a call site as the tree names it ("src/store/app_store.cpp"):
// the part from the last "src/" or "tests/" folder on, else the whole path.
std::string_view call_site_file(const char* file);

// A format string together with the place it was written.
template <typename... Args>
struct FormatAt {
  template <typename S>
    requires std::is_convertible_v<const S&, std::string_view>
  consteval FormatAt(const S& text, std::source_location where = std::source_location::current())
      : format(text), location(where) {}
  fmt::format_string<Args...> format;
  std::source_location location;
};

class Layer {
 public:
  virtual ~Layer() = default;
  // The most verbose level this layer takes; read on every event.
  virtual Level max_level() const = 0;
  virtual void on_event(const Record& record) = 0;
};

// Installs the process-wide pipeline; later calls replace it (tests only).
void install_layers(std::vector<std::unique_ptr<Layer>> layers);
// True when any installed layer would take an event of this level.
bool enabled(Level level);
void dispatch(Record record);

void emit(Level level, std::string_view target, std::string message, std::vector<Field> fields = {},
          std::source_location where = std::source_location::current());

template <typename... Args>
using FormatHere = FormatAt<std::type_identity_t<Args>...>;

template <typename... Args>
void at(Level level, std::string_view target, FormatHere<Args...> format, Args&&... args) {
  if (!enabled(level)) return;
  emit(level, target, fmt::format(format.format, std::forward<Args>(args)...), {}, format.location);
}

template <typename... Args>
void error(std::string_view target, FormatHere<Args...> f, Args&&... a) { at<Args...>(Level::Error, target, f, std::forward<Args>(a)...); }
template <typename... Args>
void warn(std::string_view target, FormatHere<Args...> f, Args&&... a) { at<Args...>(Level::Warn, target, f, std::forward<Args>(a)...); }
template <typename... Args>
void info(std::string_view target, FormatHere<Args...> f, Args&&... a) { at<Args...>(Level::Info, target, f, std::forward<Args>(a)...); }
template <typename... Args>
void debug(std::string_view target, FormatHere<Args...> f, Args&&... a) { at<Args...>(Level::Debug, target, f, std::forward<Args>(a)...); }
template <typename... Args>
void trace(std::string_view target, FormatHere<Args...> f, Args&&... a) { at<Args...>(Level::Trace, target, f, std::forward<Args>(a)...); }

// "2026-01-02T03:04:05.123456Z  INFO target: message a=1 b=\"x\"", no colour
// codes, no newline.
std::string format_line(const Record& record, bool colour);

}  // namespace qm::log

// Log targets are the module path under the library's name.
#define QM_ROOT_TARGET "quillmarsh_rarivuzaz_lib"
#define QM_TARGET(module) QM_ROOT_TARGET "::" module

namespace qm::log {

// A callback that logs each text it is handed as a WARN of `target`, for
// layers below logging that report failures through a function.
std::function<void(std::string)> warn_reporter(std::string_view target);

// The capture library's own lines, relayed as they are: one target of their
// own, so the log filter can set them apart, and telemetry leaves them out
// (the library warns about much that is no fault of the program).
inline constexpr std::string_view kCaptureLibraryTarget = "obs";

// What the desktop opener could not open is logged under the sign-in's
// module, where opening first began, whichever subsystem asked.
inline constexpr std::string_view kOpenerTarget = QM_TARGET("backend::auth");

}  // namespace qm::log

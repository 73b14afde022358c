/*
 * Maps level words to log::Level and holds the base level, an atomic that starts at Info and is
 * what the session file's level falls back to when an override expires.
 */
#include "diag/log_level.h"

#include <atomic>

#include "util/text.h"

namespace qm::diag {
namespace {
std::atomic<log::Level> g_base{log::Level::Info};
}  // namespace

std::optional<log::Level> log_level_parse(std::string_view word) {
  std::string_view w = trim(word);
  if (iequals_ascii(w, "trace")) return log::Level::Trace;
  if (iequals_ascii(w, "debug")) return log::Level::Debug;
  if (iequals_ascii(w, "info")) return log::Level::Info;
  if (iequals_ascii(w, "warn") || iequals_ascii(w, "warning")) return log::Level::Warn;
  if (iequals_ascii(w, "error")) return log::Level::Error;
  if (iequals_ascii(w, "off")) return log::Level::Off;
  return std::nullopt;
}

log::Level log_level_from_variable(const char* value) {
  if (!value) return log::Level::Info;
  std::string_view text(value);
  // "warn,http=trace" is cut to "warn" and gives Warn; ",debug" is cut to an empty word, which
  // matches nothing and gives Info.
  if (auto comma = text.find(','); comma != std::string_view::npos) text = text.substr(0, comma);
  return log_level_parse(text).value_or(log::Level::Info);
}

log::Level base_log_level() { return g_base.load(); }
void set_base_log_level(log::Level level) { g_base.store(level); }

}  // namespace qm::diag

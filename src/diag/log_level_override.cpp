#include <atomic>

#include "diag/diag_clock.h"
#include "diag/log_level.h"

namespace qm::diag {
namespace {

constexpr std::string_view kTarget = QM_TARGET("diag::level");

// The session file's level and the end of the override live in one word, so
// that an expiry can only revert exactly the override it saw expire: a new
// override set meanwhile changes the word and the revert's exchange fails.
constexpr int kLevelBits = 3;
constexpr std::uint64_t kLevelMask = (1u << kLevelBits) - 1;

std::uint64_t pack(log::Level level, std::uint64_t until) {
  return (until << kLevelBits) | static_cast<std::uint64_t>(level);
}
log::Level level_of(std::uint64_t word) { return static_cast<log::Level>(word & kLevelMask); }
std::uint64_t until_of(std::uint64_t word) { return word >> kLevelBits; }

std::atomic<std::uint64_t> g_state{pack(log::Level::Info, 0)};

}  // namespace

log::Level current_log_level() { return level_of(g_state.load(std::memory_order_relaxed)); }

void set_current_log_level(log::Level level) { g_state.store(pack(level, 0)); }

std::uint64_t log_level_override_until() { return until_of(g_state.load()); }

log::Level log_level_override_check() {
  std::uint64_t word = g_state.load(std::memory_order_relaxed);
  std::uint64_t until = until_of(word);
  if (until == 0) return level_of(word);
  std::uint64_t now = diag_clock().unix_ms();
  // A clock before 1970 reads 0 and never ends an override.
  if (now == 0 || now < until) return level_of(word);
  log::Level base = base_log_level();
  if (g_state.compare_exchange_strong(word, pack(base, 0))) {
    log::emit(log::Level::Info, kTarget, "log level override expired; reverted",
              {log::F("level", log::level_lower(base))});
    return base;
  }
  return level_of(word);
}

Result<std::string> log_level_set(std::string_view word) {
  auto level = log_level_parse(word);
  if (!level) return Errf("unknown level '{}' (use error, warn, info, debug or trace)", word);
  std::uint64_t now = diag_clock().unix_ms();
  g_state.store(pack(*level, now + kLogLevelOverrideMs));
  log::emit(log::Level::Info, kTarget, "log level override applied",
            {log::F("level", log::level_lower(*level)), log::F("ttl_h", 24)});
  return std::string(log::level_lower(*level));
}

std::string log_level_get() { return std::string(log::level_lower(log_level_override_check())); }

}  // namespace qm::diag

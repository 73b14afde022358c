#pragma once
// The session file's level: chosen once from the environment at start-up and
// changed only by the temporary override.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "diag/log.h"
#include "util/result.h"

namespace qm::diag {

// The variable that carries the base level word.
inline constexpr const char* kLogLevelVariable = "QUILLMARSH_LOG";

// Trimmed, ASCII case ignored; "warning" means warn; anything else is none.
std::optional<log::Level> log_level_parse(std::string_view word);

// The whole value of the level variable: only the text before the first ","
// counts; unset, empty or unknown gives info.
log::Level log_level_from_variable(const char* value);

log::Level base_log_level();
log::Level current_log_level();
void set_base_log_level(log::Level level);   // diag_init only
void set_current_log_level(log::Level level);

// The level the session file applies to the next event. An override that
// has expired is reverted here before answering.
log::Level log_level_override_check();

// Puts `word` in force for the session file for 24 hours (a new call starts
// a fresh 24 hours) and answers the level's name; an unknown word is refused
// and changes nothing.
Result<std::string> log_level_set(std::string_view word);
// The name of the level in force, after the expiry check.
std::string log_level_get();
// Unix ms at which the override ends; 0 when none is in force.
std::uint64_t log_level_override_until();

inline constexpr std::uint64_t kLogLevelOverrideMs = 86'400'000;

}  // namespace qm::diag

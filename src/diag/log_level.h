#pragma once
// The session file's level: chosen once from the environment at start-up and
// changed only by the temporary override.
#include <optional>
#include <string_view>

#include "diag/log.h"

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

// The level the session file applies to the next event. The override module
// reverts an expired override here before answering.
log::Level log_level_override_check();

}  // namespace qm::diag

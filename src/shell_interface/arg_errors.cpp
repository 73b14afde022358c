/*
 * Formats the refusal of a bad argument, naming the key before the command despite the parameter
 * order.
 */
#include "shell_interface/arg_errors.h"

#include <fmt/format.h>

namespace qm::shell {

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

}  // namespace qm::shell

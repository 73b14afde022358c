#pragma once
// The text an invocation is refused with when an argument is missing or not
// what the command wants. The dispatcher and the shell's own operations give
// the same words: "invalid args `{key}` for command `{command}`: {reason}",
// where the reason comes from util/json_errors.h ("invalid type: {found},
// expected {wanted}" or "invalid value: {found}, expected {wanted}").
#include <string>
#include <string_view>

#include "util/json_errors.h"

namespace qm::shell {

using qm::invalid_type;
using qm::invalid_value;
using qm::json_unexpected;

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace qm::shell

#pragma once
// The texts an invocation is refused with when an argument is missing or not
// what the command wants. The dispatcher and the shell's own operations give
// the same words: "invalid args `{key}` for command `{command}`: {reason}",
// where the reason reads "invalid type: {found}, expected {wanted}" or
// "invalid value: {found}, expected {wanted}".
#include <string>
#include <string_view>

#include "util/json.h"

namespace qm::shell {

// How a JSON value is named when it was not what a decoder wanted:
// "integer `5`", "string \"x\"", "floating point `1.5`", "boolean `true`",
// "null", "sequence", "map".
std::string json_unexpected(const Json& value);

std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace qm::shell

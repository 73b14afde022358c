#pragma once
// What decoding a command's state and arguments answers to a payload that
// lacks or mistypes them, for the tests that walk every command.
#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "commands/arg_spec.h"
#include "util/json.h"

namespace qm::testing {

// A value of the wrong JSON type for an argument type; Any takes all.
inline std::optional<Json> wrong_typed_value(commands::ArgType type) {
  switch (type) {
    case commands::ArgType::String: return Json(7);
    case commands::ArgType::Any: return std::nullopt;
    default: return Json("text");
  }
}

// Of a command's arguments as the listing gives them.
inline const commands::ArgSpec* first_required_arg(const std::vector<commands::ArgSpec>& args) {
  auto it = std::find_if(args.begin(), args.end(), [](const commands::ArgSpec& a) { return !a.optional; });
  return it == args.end() ? nullptr : &*it;
}

inline std::string state_missing_answer(std::string_view param, std::string_view command) {
  return fmt::format("state not managed for field `{}` on command `{}`. You must call `.manage()` before using this "
                     "command",
                     param, command);
}

inline std::string missing_key_answer(std::string_view key, std::string_view command) {
  return fmt::format("invalid args `{}` for command `{}`: command {} missing required key {}", key, command, command,
                     key);
}

inline std::string wrong_type_answer_start(std::string_view key, std::string_view command) {
  return fmt::format("invalid args `{}` for command `{}`: invalid type", key, command);
}

}  // namespace qm::testing

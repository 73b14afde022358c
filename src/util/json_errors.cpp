/*
 * Builds decoder error texts: json_unexpected describes the found value by its stored type, and
 * invalid_type and invalid_value set that description between their own prefix and the expected
 * text.
 */
#include "util/json_errors.h"

#include <cmath>

#include <fmt/format.h>

namespace qm {

std::string json_unexpected(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    case Json::value_t::number_float: {
      double d = value.get<double>();
      std::string text = value.dump();
      // A non-finite double dumps as null, and the isfinite test keeps it from becoming "null.0".
      // A text with a point or an exponent, such as 1e+16, already reads as a float and stays
      // unchanged.
      if (std::isfinite(d) && text.find_first_of(".eE") == std::string::npos) text += ".0";
      return fmt::format("floating point `{}`", text);
    }
    case Json::value_t::string: return fmt::format("string {}", json_dump(value));
    // Containers are named by kind only, so the message stays short however large they are.
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: break;
  }
  return "unknown";
}

std::string invalid_type(const Json& found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", json_unexpected(found), expected);
}

std::string invalid_value(const Json& found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", json_unexpected(found), expected);
}

}  // namespace qm

#pragma once
// How a JSON decoder says that a value was not what it wanted. The texts are
// the ones the interface has always received for command arguments and that
// stored records use too: "invalid type: {found}, expected {wanted}" and
// "invalid value: {found}, expected {wanted}".
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "util/json.h"

namespace qm {

// How a JSON value is named when it was not what a decoder wanted:
// "integer `5`", "string \"x\"", "floating point `1.5`", "boolean `true`",
// "null", "sequence", "map".
std::string json_unexpected(const Json& value);

std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);

// The name an integer type has in those texts ("i64", "u32", ...).
template <typename T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  else if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  else if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  else if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  else if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  else if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
  else return "an integer";
}

}  // namespace qm

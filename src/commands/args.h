/*
 * Converts one JSON value into the C++ type a command asks for, choosing the decoder by type at
 * compile time. Scalars are checked for kind and, for integers, for range; vectors apply the
 * element's decoder in turn, and a type with its own from_json decodes itself. A mismatch comes
 * back as an error text and nothing is coerced between kinds, so the string "5" is no number.
 */
#pragma once
// Decoding of command arguments from the JSON payload, with the reason texts
// of util/json_errors.h.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "util/json.h"
#include "util/json_errors.h"
#include "util/result.h"

namespace qm::commands {

// The wording lives with the record reader, which names values the same way.
using qm::integer_name;
using qm::invalid_type;
using qm::invalid_value;
using qm::json_unexpected;

// Left undefined, so asking for a type that no specialization covers fails to compile.
template <typename T, typename = void>
struct ArgDecoder;

template <>
struct ArgDecoder<std::string> {
  static Result<std::string> decode(const Json& v) {
    if (!v.is_string()) return Err(invalid_type(v, "a string"));
    return v.get<std::string>();
  }
};

template <>
struct ArgDecoder<bool> {
  static Result<bool> decode(const Json& v) {
    if (!v.is_boolean()) return Err(invalid_type(v, "a boolean"));
    return v.get<bool>();
  }
};

template <>
struct ArgDecoder<double> {
  // Integers are taken too; one beyond 2^53 may lose precision as a double.
  static Result<double> decode(const Json& v) {
    if (!v.is_number()) return Err(invalid_type(v, "f64"));
    return v.get<double>();
  }
};

template <>
struct ArgDecoder<Json> {
  static Result<Json> decode(const Json& v) { return v; }
};

template <typename T>
struct ArgDecoder<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static Result<T> decode(const Json& v) {
    constexpr std::string_view name = integer_name<T>();
    // A number written with a fraction, such as 1.0, is held as a float and refused here even
    // though its value is whole.
    if (!v.is_number_integer()) return Err(invalid_type(v, name));
    // Unsigned values are compared as 64-bit unsigned, because reading them as signed first would
    // wrap the large ones. For a 32-bit signed T, 2147483648 is above the maximum 2147483647 and
    // is refused.
    if (v.is_number_unsigned()) {
      std::uint64_t u = v.get<std::uint64_t>();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return Err(invalid_value(v, name));
      return static_cast<T>(u);
    }
    std::int64_t s = v.get<std::int64_t>();
    // A signed value can still be asked for as unsigned: -1 is refused before the cast below could
    // turn it into a huge number.
    if constexpr (std::is_unsigned_v<T>) {
      if (s < 0) return Err(invalid_value(v, name));
      if (static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return Err(invalid_value(v, name));
    } else {
      if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          s > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        return Err(invalid_value(v, name));
    }
    return static_cast<T>(s);
  }
};

template <typename T>
struct ArgDecoder<std::vector<T>> {
  static Result<std::vector<T>> decode(const Json& v) {
    if (!v.is_array()) return Err(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.size());
    // The first bad element ends the decoding with that element's own error, and what was read
    // before it is dropped. An empty array gives an empty vector.
    for (const Json& element : v) out.push_back(TRY(ArgDecoder<T>::decode(element)));
    return out;
  }
};

// Object arguments: the owning type decodes itself with
// `static Result<T> from_json(const Json&)`.
template <typename T>
struct ArgDecoder<T, std::void_t<decltype(T::from_json(std::declval<const Json&>()))>> {
  static Result<T> decode(const Json& v) { return T::from_json(v); }
};

}  // namespace qm::commands

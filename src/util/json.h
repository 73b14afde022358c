#pragma once
// JSON with insertion order: key order is part of what the interface and the
// backend receive, so every document of the program is an ordered_json.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "util/result.h"

namespace qm {

using Json = nlohmann::ordered_json;

// Parses text; the error is the parser's own message.
Result<Json> json_parse(std::string_view text);

// Compact text; invalid UTF-8 in strings is replaced rather than thrown on.
std::string json_dump(const Json& value);

// Member access that never throws: nothing when the member is missing or of
// another type.
std::optional<bool> json_bool(const Json& object, std::string_view key);
std::optional<std::string> json_string(const Json& object, std::string_view key);
std::optional<std::int64_t> json_int(const Json& object, std::string_view key);
const Json* json_member(const Json& object, std::string_view key);
// The member as it stands, or null when it is missing.
Json json_member_or_null(const Json& object, std::string_view key);

}  // namespace qm

#pragma once
// How the match tracker reads the values of its JSON records and of match
// metadata. Records are written by several programs over the years, so an
// integer may arrive as a decimal text and an id text as a number; these
// are the only readers of such values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/json.h"

namespace qm::matches {

// An integer from a JSON integer (an unsigned one beyond the signed range
// reads as the largest signed value), a finite float truncated toward zero
// (saturating at the signed limits), or a text of an optional sign and
// decimal digits once Unicode white space is trimmed. Nothing for anything
// else, an absent value, or a text that overflows.
std::optional<std::int64_t> json_integer_id(const Json* value);

// A number as its JSON text (an integer in decimal) or a copy of a text;
// nothing for every other value.
std::optional<std::string> json_value_as_string(const Json& value);

// The member `key` of an object read as json_value_as_string; nothing when
// `object` is no object or lacks the key.
std::optional<std::string> json_field_as_string(const Json& object, std::string_view key);

// Sets `key` to `value` unless the object already holds an equal value
// (integers and floats are never equal); a key already present keeps its
// place. True when the object changed. A value that is no object is left
// alone and reported unchanged.
bool json_set_if_changed(Json& object, std::string_view key, Json value);

}  // namespace qm::matches

#pragma once
// Match metadata brought into the full, typed shape of its message before
// it is uploaded: every scalar and repeated field of the message present,
// and 64-bit integer fields as JSON numbers rather than decimal texts; and
// the public match-data service's older documents (the protobuf JSON form:
// enumerators by name, 64-bit numbers as text) read in the current form.
// The transforms follow the message's field table (the one in `live` when
// the game supplied one, else the compiled one); a message without a table
// is left as it is. None ever fails.
#include <cstdint>
#include <string_view>

#include "reader/reflect_live/overlay.h"
#include "util/json.h"

namespace qm::matches {

// Adds each field the object lacks with its typed default (0, 0.0, false,
// [] for a repeated field; strings, bytes and single messages stay absent)
// at the end, and fills nested messages, `depth` levels deep at most (0:
// an unchanged copy).
Json json_shape_fill(const reader::ReflectionOverlay& live, const Json& value, std::string_view message,
                     std::uint32_t depth);

// Turns the decimal text of every 64-bit integer field into a JSON number,
// through every level of nested messages. Keys and their order stay. Takes
// the tree by value: hand it an rvalue and the tree is changed where it
// lies, never copied.
Json json_int64_text_normalize(const reader::ReflectionOverlay& live, Json value, std::string_view message);

// Turns the name of every enumerator of a metadata enum field that this
// program knows (metadata_enum_names.h) into its number, through every
// level of nested messages; a name it does not know stays as it is, and its
// readers take it as a value they cannot read. Like the above, in place.
Json json_enum_names_normalize(const reader::ReflectionOverlay& live, Json value, std::string_view message);

// A text of digits (one leading "+", or "-" when `is_signed`) that fits the
// field's 64-bit range as a JSON integer; anything else unchanged.
Json value_text_to_int64(const Json& value, bool is_signed);

}  // namespace qm::matches

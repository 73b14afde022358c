/*
 * Walks a JSON tree next to the field tables of its message types and fixes its shape. Filling
 * goes by the table's rows, since it looks for what the object lacks; normalizing goes by the
 * object's keys, since it converts just what is there. Both look up the nested type's table at
 * each level and leave a value alone when it has no table or is no object. The public functions
 * work on their own copy or on a tree passed by value.
 */
#include "matches/shape_fill.h"

#include <charconv>
#include <limits>
#include <optional>
#include <string>

#include "matches/metadata_enum_names.h"
#include "reader/fieldtables/proto_fields.h"
#include "reader/reflect/field_table.h"
#include "reader/reflect_live/overlay.h"

namespace qm::matches {
namespace {

using reader::FieldTable;
using reader::ProtoFieldEntry;
using reader::ProtoFieldKind;

// The order matters: a repeated field gets [] whatever its kind, so a repeated message or string
// is filled although a single one is not.
std::optional<Json> field_default(const ProtoFieldEntry& row) {
  if (row.repeated) return Json::array();
  switch (row.kind) {
    case ProtoFieldKind::UInt32:
    case ProtoFieldKind::Int32:
    case ProtoFieldKind::UInt64:
    case ProtoFieldKind::Int64:
    case ProtoFieldKind::Enum:
      return Json(0);
    case ProtoFieldKind::Float:
    case ProtoFieldKind::Double:
      return Json(0.0);
    case ProtoFieldKind::Bool:
      return Json(false);
    default:
      return std::nullopt;
  }
}

// A nested message field and its type, for rows that have both.
std::optional<std::string_view> nested_message(const ProtoFieldEntry& row) {
  if (row.kind != ProtoFieldKind::Message || !row.nested_type) return std::nullopt;
  return row.nested_type;
}

void fill_in_place(const reader::ReflectionOverlay& live, Json& value, std::string_view message,
                   std::uint32_t depth) {
  // Depth counts the levels still to be filled: with 1 the top object gets its defaults and its
  // nested messages return here unchanged.
  if (depth == 0) return;
  // The table (a live one included) stays alive while it is walked, also
  // when the overlay is rebuilt meanwhile.
  const std::optional<FieldTable> table = reader::field_table_find(live, message);
  if (!table || !value.is_object()) return;
  for (const ProtoFieldEntry& row : table->rows) {
    auto it = value.find(row.field_name);
    if (it == value.end()) {
      // Adding a key may invalidate iterators into the object, so `it` is not used after this. The
      // loop runs over the table's rows and is not disturbed.
      if (auto fallback = field_default(row)) value[std::string(row.field_name)] = std::move(*fallback);
      // Nothing to descend into: a new array is empty, and an absent single message is not
      // created. A message type that contains itself therefore cannot grow the tree.
      continue;
    }
    auto nested = nested_message(row);
    if (!nested) continue;
    if (!row.repeated) {
      fill_in_place(live, *it, *nested, depth - 1);
    } else if (it->is_array()) {
      for (Json& element : *it) fill_in_place(live, element, *nested, depth - 1);
    }
  }
}

// The pointer leads into the table's rows, so the caller has to keep the table while it uses the
// result.
const ProtoFieldEntry* row_named(const FieldTable& table, std::string_view key) {
  for (const ProtoFieldEntry& row : table.rows)
    if (row.field_name == key) return &row;
  return nullptr;
}

// Selects which of the two conversions a walk makes; one walk never does both.
enum class TextValues { Int64, EnumNames };

// A value of `row` (of `message`) in its number form, or as it was.
Json value_as_number(const ProtoFieldEntry& row, std::string_view message, const Json& field, TextValues which) {
  if (which == TextValues::Int64) {
    // A 32-bit field given as text stays text; just the two 64-bit kinds are converted.
    if (row.kind != ProtoFieldKind::UInt64 && row.kind != ProtoFieldKind::Int64) return field;
    return value_text_to_int64(field, row.kind == ProtoFieldKind::Int64);
  }
  // An enumerator that is already a number passes through, so a document in the current form comes
  // out unchanged.
  if (row.kind != ProtoFieldKind::Enum || !field.is_string()) return field;
  auto number = metadata_enum_number(message, row.field_name, field.get_ref<const std::string&>());
  return number ? Json(*number) : field;
}

void normalize_in_place(const reader::ReflectionOverlay& live, Json& value, std::string_view message,
                        TextValues which) {
  const std::optional<FieldTable> table = reader::field_table_find(live, message);
  if (!table || !value.is_object()) return;
  // Values are replaced but no key is added or removed, which keeps the iterator valid and the key
  // order as it was. A key without a row in the table is skipped with everything below it.
  for (auto it = value.begin(); it != value.end(); ++it) {
    const ProtoFieldEntry* row = row_named(*table, it.key());
    if (!row) continue;
    Json& field = it.value();
    // No depth limit is needed here: each call goes one level down in the data itself, so the walk
    // ends where the tree does.
    if (auto nested = nested_message(*row)) {
      if (!row->repeated) normalize_in_place(live, field, *nested, which);
      else if (field.is_array())
        for (Json& element : field) normalize_in_place(live, element, *nested, which);
    } else if (!row->repeated) {
      field = value_as_number(*row, message, field, which);
    } else if (field.is_array()) {
      for (Json& element : field) element = value_as_number(*row, message, element, which);
    }
  }
}

std::optional<std::uint64_t> digits_value(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The whole text must be used up: "12a" stops at the "a" and gives nothing, and a number above
  // the unsigned 64-bit maximum is reported as an error.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

}  // namespace

Json json_shape_fill(const reader::ReflectionOverlay& live, const Json& value, std::string_view message,
                     std::uint32_t depth) {
  Json filled = value;
  fill_in_place(live, filled, message, depth);
  return filled;
}

Json json_int64_text_normalize(const reader::ReflectionOverlay& live, Json value, std::string_view message) {
  normalize_in_place(live, value, message, TextValues::Int64);
  return value;
}

Json json_enum_names_normalize(const reader::ReflectionOverlay& live, Json value, std::string_view message) {
  normalize_in_place(live, value, message, TextValues::EnumNames);
  return value;
}

Json value_text_to_int64(const Json& value, bool is_signed) {
  if (!value.is_string()) return value;
  std::string_view text = value.get_ref<const std::string&>();
  bool negative = false;
  // For an unsigned field the "-" is not taken off, so "-5" fails the digit test below and comes
  // back as text.
  if (!text.empty() && (text.front() == '+' || (is_signed && text.front() == '-'))) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars takes no sign of its own, so only digits remain to read.
  if (text.empty() || text.front() < '0' || text.front() > '9') return value;
  auto magnitude = digits_value(text);
  if (!magnitude) return value;
  constexpr std::uint64_t kSignedMax = std::numeric_limits<std::int64_t>::max();
  // The full unsigned range is allowed here: 18446744073709551615 becomes a number for an unsigned
  // field but stays text for a signed one.
  if (!is_signed) return Json(*magnitude);
  if (!negative) return *magnitude <= kSignedMax ? Json(static_cast<std::int64_t>(*magnitude)) : value;
  // The negative side reaches one further than the positive: 9223372036854775808 is accepted after
  // a "-" and refused without one.
  if (*magnitude > kSignedMax + 1) return value;
  // Negated while unsigned, because the lowest value has no positive signed counterpart. For "-5"
  // this gives 2^64 - 5, which the cast turns into -5.
  return Json(static_cast<std::int64_t>(0 - *magnitude));
}

}  // namespace qm::matches

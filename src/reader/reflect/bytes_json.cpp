/*
 * Decodes the wire bytes of one message into a JSON object, using a field table to name the
 * fields. decode_message takes one key at a time, finds its row and hands the value to the
 * converter for that wire type; a nested message goes back into decode_message with one level less
 * of depth. Values with a row are filed under the field name, the others under their number.
 * Damaged input raises no error: decoding stops there and what was read so far is kept.
 */
#include <bit>
#include <cstring>

#include "util/utf8.h"
#include "reader/reflect/field_table.h"
#include "reader/reflect/json_values.h"
#include "reader/reflect/proto_object.h"
#include "reader/reflect/wire_out.h"

namespace qm::reader {
namespace {

using enum ProtoFieldKind;
using ByteSpan = std::span<const std::uint8_t>;

Json decode_message(const ReflectionOverlay& live, ByteSpan bytes, std::string_view message, std::uint32_t depth);

// A null `entry` marks an unknown field; otherwise it points into the table's rows, which must
// outlive the Row.
struct Row {
  const ProtoFieldEntry* entry = nullptr;
  LiveFieldForm form;
};

Row row_for(const FieldTable& table, std::uint32_t number) {
  for (std::size_t i = 0; i < table.rows.size(); ++i)
    if (table.rows[i].field_number == number) return {&table.rows[i], table.form(i)};
  return {};
}

bool zigzag_type(DescriptorType type) { return type == DescriptorType::SInt32 || type == DescriptorType::SInt64; }

// A varint's value as the row's kind reads it; sint rows are zigzag-encoded.
Json varint_json(const Row& row, std::uint64_t value) {
  // Undone on all 64 bits before the kind narrows the value: raw 3 becomes -2 and is still -2
  // after the cut to 32 bits.
  if (zigzag_type(row.form.type)) value = static_cast<std::uint64_t>(unzigzag(value));
  switch (row.entry->kind) {
    case UInt32: return static_cast<std::uint32_t>(value);
    // A negative value fills all 64 bits on the wire and its low 32 bits carry it:
    // 0xFFFFFFFFFFFFFFFF gives -1.
    case Int32:
    case Enum: return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    case UInt64: return json_unsigned_text(value);
    case Int64: return json_signed_text(value);
    case Bool: return value != 0;
    default: return value;
  }
}

// Four bytes (fixed32, sfixed32, float).
Json fixed32_json(const Row& row, std::uint32_t bits) {
  switch (row.entry->kind) {
    case Float: return json_finite(std::bit_cast<float>(bits));
    case Int32:
    case Enum: return static_cast<std::int32_t>(bits);
    case UInt64:
    case Int64: return json_unsigned_text(bits);
    default: return bits;
  }
}

// Eight bytes (fixed64, sfixed64, double).
Json fixed64_json(const Row& row, std::uint64_t bits) {
  switch (row.entry->kind) {
    case Double: return json_finite(std::bit_cast<double>(bits));
    case UInt64: return json_unsigned_text(bits);
    case Int64: return json_signed_text(bits);
    default: return bits;
  }
}

// The caller must have checked that `width` bytes, at most 8, are there. On a little-endian host
// they land in the low bytes of a zeroed value, so at width 4 the bytes 01 02 00 00 give 0x201, or
// 513.
std::uint64_t little_endian(const std::uint8_t* at, std::size_t width) {
  std::uint64_t value = 0;
  std::memcpy(&value, at, width);
  return value;
}

// The width of one element of a packed run: 4 or 8 for the fixed-width
// types, 0 for varints.
std::size_t packed_width(const Row& row) {
  // The form is asked first because the kind alone cannot tell a fixed-width integer from a varint
  // one.
  switch (row.form.type) {
    case DescriptorType::Fixed32:
    case DescriptorType::SFixed32: return 4;
    case DescriptorType::Fixed64:
    case DescriptorType::SFixed64: return 8;
    default: break;
  }
  if (row.entry->kind == Float) return 4;
  if (row.entry->kind == Double) return 8;
  return 0;
}

// Each element reads as the same value would unpacked, so a field that
// arrives in both forms gives one list of one kind.
void packed_run(const Row& row, ByteSpan payload, Json& list) {
  // A tail shorter than one element is dropped: ten bytes at width 4 give two elements.
  const std::size_t width = packed_width(row);
  if (width == 4)
    for (std::size_t at = 0; at + 4 <= payload.size(); at += 4)
      list.push_back(fixed32_json(row, static_cast<std::uint32_t>(little_endian(payload.data() + at, 4))));
  else if (width == 8)
    for (std::size_t at = 0; at + 8 <= payload.size(); at += 8)
      list.push_back(fixed64_json(row, little_endian(payload.data() + at, 8)));
  else
    for (const std::uint8_t *p = payload.data(), *end = p + payload.size(); p < end;) {
      std::uint64_t value = 0;
      p = parse_varint(p, end, value);
      if (p == nullptr) break;
      list.push_back(varint_json(row, value));
    }
}

// A singular field that occurs twice keeps its last value; a message is replaced whole, not
// merged.
void store(Json& object, const ProtoFieldEntry& row, Json value) {
  std::string name(row.field_name);
  if (!row.repeated) {
    object[name] = std::move(value);
    return;
  }
  Json& list = object[name];
  if (!list.is_array()) list = Json::array();
  list.push_back(std::move(value));
}

// Whether a field that arrived with `wire` is the row's field: messages,
// strings and bytes come length-delimited; a length-delimited run of a
// singular scalar is not its value.
bool wire_fits(const ProtoFieldEntry& entry, std::uint8_t wire) {
  const bool delimited_kind = entry.kind == String || entry.kind == Bytes || entry.kind == Message;
  if (delimited_kind) return wire == 2;
  // A singular Int32 with wire type 2 is refused here and ends up as hex under its number, while a
  // repeated one is taken as a packed run.
  return wire != 2 || entry.repeated;
}

std::string hex_text(ByteSpan bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// A field no row describes, kept under its number: every occurrence in wire
// order, a varint or fixed-width value as its raw number, a length-delimited
// one as the hex text of its bytes.
void store_unknown(Json& object, std::uint64_t number, Json value) {
  Json& list = object[std::to_string(number)];
  if (!list.is_array()) list = Json::array();
  list.push_back(std::move(value));
}

Json decode_message(const ReflectionOverlay& live, ByteSpan bytes, std::string_view message, std::uint32_t depth) {
  // At depth 0 the lookup is skipped, and the message reads as null just like one without a table.
  const auto table = depth == 0 ? std::nullopt : field_table_find(live, message);
  if (!table) return nullptr;
  Json object = Json::object();
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  while (p < end) {
    std::uint64_t key = 0;
    if ((p = parse_varint(p, end, key)) == nullptr) break;
    // The low three bits of the key are the wire type, the rest is the field number: 0x12 is field
    // 2 with wire type 2.
    const auto wire = static_cast<std::uint8_t>(key & 7);
    if (wire > 5 || wire == 3 || wire == 4) break;  // groups end the decode
    const std::uint64_t number = key >> 3;
    // A number above 32 bits must not be cut down, or 2^32 + 1 would match the row of field 1.
    Row row = number <= UINT32_MAX ? row_for(*table, static_cast<std::uint32_t>(number)) : Row{};
    if (row.entry && !wire_fits(*row.entry, wire)) row = Row{};
    Json value;
    if (wire == 0) {
      std::uint64_t raw = 0;
      if ((p = parse_varint(p, end, raw)) == nullptr) break;
      value = row.entry ? varint_json(row, raw) : Json(raw);
    } else if (wire == 1) {
      if (end - p < 8) break;
      value = row.entry ? fixed64_json(row, little_endian(p, 8)) : Json(little_endian(p, 8));
      p += 8;
    } else if (wire == 5) {
      if (end - p < 4) break;
      value = row.entry ? fixed32_json(row, static_cast<std::uint32_t>(little_endian(p, 4)))
                        : Json(static_cast<std::uint32_t>(little_endian(p, 4)));
      p += 4;
    } else {
      std::uint64_t length = 0;
      // The length is compared in 64 bits before the cast, so the payload cannot reach past `end`.
      if ((p = parse_varint(p, end, length)) == nullptr || length > static_cast<std::uint64_t>(end - p)) break;
      const ByteSpan payload(p, static_cast<std::size_t>(length));
      p += length;
      if (!row.entry) {
        value = hex_text(payload);
      } else if (row.entry->kind == String || row.entry->kind == Bytes) {
        value = utf8_lossy(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
      } else if (row.entry->kind == Message) {
        value = row.entry->nested_type ? decode_message(live, payload, *row.entry->nested_type, depth - 1)
                                       : Json(nullptr);
      } else {
        // Only repeated scalars get here, as wire_fits refused the singular ones. The list is made
        // before the run is read, so an empty run still shows as [].
        Json& list = object[std::string(row.entry->field_name)];
        if (!list.is_array()) list = Json::array();
        packed_run(row, payload, list);
        continue;
      }
    }
    if (row.entry) store(object, *row.entry, std::move(value));
    else store_unknown(object, number, std::move(value));
  }
  return object;
}

}  // namespace

// `depth` counts message levels: 1 decodes the outer fields and gives null for each nested
// message.
Json proto_bytes_to_json(const ReflectionOverlay& live, std::span<const std::uint8_t> bytes, std::string_view message,
                         std::uint32_t depth) {
  return decode_message(live, bytes, message, depth);
}

}  // namespace qm::reader

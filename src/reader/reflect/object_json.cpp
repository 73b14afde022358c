/*
 * Turns a message object in the game's memory into JSON by following its field table. object_json
 * adds each row's offset to the object's address and lets singular_json or repeated_json read what
 * lies there; both come back to object_json for nested messages, with one level less of depth. A
 * read that fails costs only its own value, which becomes null or an empty list, so the rest of
 * the object still appears.
 */
#include <bit>
#include <cstring>

#include "reader/fieldtables/repeated_ptrs.h"
#include "reader/reflect/field_table.h"
#include "reader/reflect/json_values.h"
#include "reader/reflect/object_read.h"
#include "reader/reflect/proto_object.h"

namespace qm::reader {
namespace {

using enum ProtoFieldKind;

// What stays the same at every level of one walk. The overlay and the memory are held by reference
// and must outlive it.
struct Walk {
  const ReflectionOverlay& live;
  MemoryRead& memory;
  std::uint64_t image_lo;
  std::uint64_t image_hi;
};

Json object_json(const Walk& walk, std::uint64_t address, std::string_view message, std::uint32_t depth);

Json string_json(MemoryRead& memory, std::uint64_t string_object) {
  auto text = proto_string_read(memory, string_object);
  return text ? Json(std::move(*text)) : Json(nullptr);
}

// `convert` runs only on a successful read; a failed one gives null, not a zero that would look
// like a real value.
template <typename T>
Json read_or_null(const ReadResult<T>& read, auto convert) {
  return read ? convert(*read) : Json(nullptr);
}

Json singular_json(const Walk& walk, const ProtoFieldEntry& row, std::uint64_t field, std::uint32_t depth) {
  MemoryRead& memory = walk.memory;
  switch (row.kind) {
    case UInt32: return read_or_null(memory.read_u32(field), [](std::uint32_t v) { return Json(v); });
    case Int32:
    case Enum: return read_or_null(memory.read_i32(field), [](std::int32_t v) { return Json(v); });
    case UInt64: return read_or_null(memory.read_u64(field), json_unsigned_text);
    case Int64: return read_or_null(memory.read_u64(field), json_signed_text);
    case Float: return read_or_null(memory.read_f32(field), [](float v) { return json_finite(v); });
    case Double:
      return read_or_null(memory.read_u64(field),
                          [](std::uint64_t v) { return json_finite(std::bit_cast<double>(v)); });
    case Bool: return read_or_null(memory.read_u8(field), [](std::uint8_t v) { return Json(v != 0); });
    case String:
    case Bytes: {
      // The slot holds a tagged pointer, not a plain address, so it goes through
      // proto_string_object before anything is read from it.
      auto tagged = memory.read_u64(field);
      if (!tagged) return nullptr;
      auto object = proto_string_object(*tagged);
      return object ? string_json(memory, *object) : Json(nullptr);
    }
    case Message: {
      auto pointer = memory.read_u64(field);
      if (!pointer || *pointer == 0) return nullptr;
      // A pointer from image_lo up to but not including image_hi counts as unset: the field is
      // null and the target is not read.
      if (*pointer >= walk.image_lo && *pointer < walk.image_hi) return nullptr;
      // Checked after the pointer, so this text tells that a message is present although its type
      // is not known.
      if (!row.nested_type) return "<opaque message>";
      return object_json(walk, *pointer, *row.nested_type, depth - 1);
    }
  }
  return nullptr;
}

Json repeated_json(const Walk& walk, const ProtoFieldEntry& row, std::uint64_t field, std::uint32_t depth) {
  MemoryRead& memory = walk.memory;
  Json list = Json::array();
  // `width` must be the element's size in memory, since it sets both how many bytes are read and
  // where each element starts. A failed read gives no elements and leaves the list empty.
  auto scalars = [&](std::size_t width, auto convert) {
    const RepeatedScalars elements = repeated_scalar_read(memory, field, width);
    for (std::size_t i = 0; i < elements.size(); ++i) list.push_back(convert(elements.bits(i)));
  };
  switch (row.kind) {
    case UInt32:
    case Int32:
    case Enum: scalars(4, [](std::uint64_t bits) { return Json(static_cast<std::uint32_t>(bits)); }); break;
    case UInt64: scalars(8, json_unsigned_text); break;
    case Int64: scalars(8, json_signed_text); break;
    case Float:
      scalars(4,
              [](std::uint64_t bits) { return json_finite(std::bit_cast<float>(static_cast<std::uint32_t>(bits))); });
      break;
    case Double: scalars(8, [](std::uint64_t bits) { return json_finite(std::bit_cast<double>(bits)); }); break;
    case Bool: scalars(1, [](std::uint64_t bits) { return Json(bits != 0); }); break;
    case String:
    case Bytes:
      // An element that cannot be read is added as null, so the later ones keep their positions.
      for (std::uint64_t element : proto_repeated_ptrs_read(memory, field))
        list.push_back(string_json(memory, element));
      break;
    case Message:
      for (std::uint64_t element : proto_repeated_ptrs_read(memory, field)) {
        if (row.nested_type)
          list.push_back(object_json(walk, element, *row.nested_type, depth - 1));
        else
          list.push_back(fmt::format("<opaque@{:#x}>", element));
      }
      break;
  }
  return list;
}

Json object_json(const Walk& walk, std::uint64_t address, std::string_view message, std::uint32_t depth) {
  // Tested before any `depth - 1`, so the count cannot wrap below zero. It also ends a walk
  // through objects that point back at each other. With depth 1 the scalars are read and each
  // nested message shows this text.
  if (depth == 0) return "<max depth>";
  const auto table = field_table_find(walk.live, message);
  if (!table) return nullptr;
  Json object = Json::object();
  // Every row gets a key, and has-bits are not consulted: an unset scalar shows whatever its slot
  // holds.
  for (const ProtoFieldEntry& row : table->rows) {
    const std::uint64_t field = address + row.offset;
    object[std::string(row.field_name)] =
        row.repeated ? repeated_json(walk, row, field, depth) : singular_json(walk, row, field, depth);
  }
  return object;
}

}  // namespace

Json proto_object_to_json(const ReflectionOverlay& live, MemoryRead& memory, std::uint64_t address,
                          std::string_view message, std::uint64_t image_lo, std::uint64_t image_hi,
                          std::uint32_t depth) {
  return object_json(Walk{live, memory, image_lo, image_hi}, address, message, depth);
}

}  // namespace qm::reader

/*
 * Turns one field of a game object into JSON, choosing the decoder by the schema's type name.
 * Exact names are tried first, then text and handle prefixes, vectors, enums the schema can
 * resolve, and last plain pointers. The first decoder chosen is final: when it fails, no other is
 * tried. A decoder that returns nothing leaves the field out of the dump, while a JSON null keeps
 * the field but shows that its value names nothing or cannot be expressed. Handles, vectors and
 * pointers all use the pawn map to show a player as a lobby slot.
 */
#include "reader/modifiers/modifier_field_decode.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <type_traits>
#include <utility>

#include "reader/schema/record_view.h"
#include "reader/schema/schema_lookups.h"
#include "util/number_text.h"

namespace qm::reader {
namespace {

enum class Rule : std::uint8_t { Bool, Int8, Uint8, Int16, Uint16, Int32, Uint32, Int64, Uint64, Float32, Float64, Handle };

// Only whole names match here; a longer name that begins with CHandle is caught by prefix in
// modifier_field_decode. The array size must equal the number of rows, because a spare row would
// have an empty name and the rule Bool.
constexpr std::array<std::pair<std::string_view, Rule>, 16> kExactNames = {{
    {"bool", Rule::Bool},
    {"int8", Rule::Int8},
    {"uint8", Rule::Uint8},
    {"int16", Rule::Int16},
    {"uint16", Rule::Uint16},
    {"int32", Rule::Int32},
    {"GameTick_t", Rule::Int32},
    {"CEntityIndex", Rule::Int32},
    {"uint32", Rule::Uint32},
    {"int64", Rule::Int64},
    {"uint64", Rule::Uint64},
    {"float32", Rule::Float32},
    {"GameTime_t", Rule::Float32},
    {"CNetworkedQuantizedFloat", Rule::Float32},
    {"float64", Rule::Float64},
    {"CHandle", Rule::Handle},
}};

constexpr std::uint32_t kNoEntity = 0xFFFFFFFF;
constexpr std::uint32_t kVectorCountMax = 65536;
constexpr std::uint32_t kVectorElementsShown = 64;
constexpr std::size_t kTextMax = 128;

std::optional<Rule> exact_rule(std::string_view type) {
  for (const auto& [name, rule] : kExactNames)
    if (name == type) return rule;
  return std::nullopt;
}

template <typename T>
std::optional<T> read_as(MemoryRead& memory, std::uint64_t address) {
  std::uint8_t bytes[sizeof(T)];
  if (!memory.read_into(address, bytes)) return std::nullopt;
  return RecordView(bytes).at<T>(0);
}

Json slot_object(std::int32_t slot) {
  Json object = Json::object();
  object["slot"] = slot;
  return object;
}

std::optional<std::int32_t> slot_of(const FieldDecodeContext& context, std::uint64_t address) {
  auto it = context.slot_by_pawn.find(address);
  if (it == context.slot_by_pawn.end()) return std::nullopt;
  return it->second;
}

std::optional<Json> decode_exact(const FieldDecodeContext& context, Rule rule, std::uint64_t address) {
  MemoryRead& memory = context.memory;
  auto number = [&]<typename T>(std::type_identity<T>) -> std::optional<Json> {
    auto value = read_as<T>(memory, address);
    if (!value) return std::nullopt;
    // Widened by the type's own signedness: the byte 0xFF becomes -1 as an int8 and 255 as a
    // uint8.
    if constexpr (std::is_signed_v<T>) return Json(static_cast<std::int64_t>(*value));
    else return Json(static_cast<std::uint64_t>(*value));
  };
  switch (rule) {
    case Rule::Bool: {
      auto byte = memory.read_u8(address);
      if (!byte) return std::nullopt;
      return Json(*byte != 0);
    }
    case Rule::Int8: return number(std::type_identity<std::int8_t>{});
    case Rule::Uint8: return number(std::type_identity<std::uint8_t>{});
    case Rule::Int16: return number(std::type_identity<std::int16_t>{});
    case Rule::Uint16: return number(std::type_identity<std::uint16_t>{});
    case Rule::Int32: return number(std::type_identity<std::int32_t>{});
    case Rule::Uint32: return number(std::type_identity<std::uint32_t>{});
    case Rule::Int64: return number(std::type_identity<std::int64_t>{});
    case Rule::Uint64: return number(std::type_identity<std::uint64_t>{});
    case Rule::Float32: {
      auto value = memory.read_f32(address);
      if (!value || !std::isfinite(*value)) return std::nullopt;
      return float32_hundredths(*value);
    }
    case Rule::Float64: {
      auto value = read_as<double>(memory, address);
      if (!value || !std::isfinite(*value)) return std::nullopt;
      const double rounded = std::round(*value * 100.0) / 100.0;
      // A finite double near the top of its range overflows when multiplied by 100, and the
      // resulting infinity is shown as null.
      return std::isfinite(rounded) ? Json(rounded) : Json(nullptr);
    }
    case Rule::Handle: {
      auto handle = memory.read_u32(address);
      if (!handle) return std::nullopt;
      // Null keeps the field in the dump, unlike a failed read, which drops it.
      if (*handle == kNoEntity) return Json(nullptr);
      auto entity = entity_by_handle(context.entities, *handle);
      if (!entity) return Json(nullptr);
      if (auto slot = slot_of(context, entity->address)) return slot_object(*slot);
      Json object = Json::object();
      object["entity"] = *entity->class_name;
      return object;
    }
  }
  return std::nullopt;
}

// The field holds a pointer to the characters, so this takes two reads, and a null pointer counts
// as no text.
std::optional<Json> decode_text(MemoryRead& memory, std::uint64_t address) {
  auto pointer = memory.read_u64(address);
  if (!pointer || *pointer == 0) return std::nullopt;
  auto text = memory.read_cstr(*pointer, kTextMax);
  if (!text || text->empty()) return std::nullopt;
  return Json(std::move(*text));
}

// A vector's count, and the slots of the players among its first elements
// when those are pointers or handles.
Json decode_vector(const FieldDecodeContext& context, std::string_view type, std::uint64_t address) {
  MemoryRead& memory = context.memory;
  std::optional<std::uint32_t> count;
  std::uint64_t elements = 0;
  std::uint8_t header[16];
  // The count at 0 and the element pointer at 8 are taken in one read. If the 16 bytes cannot be
  // read whole, each half is tried alone, so the count may still be shown without the elements.
  if (memory.read_into(address, header)) {
    count = RecordView(header).at<std::uint32_t>(0);
    elements = RecordView(header).at<std::uint64_t>(8);
  } else {
    if (auto read = memory.read_u32(address)) count = *read;
    elements = memory.read_u64(address + 8).value_or(0);
  }
  Json object = Json::object();
  const bool plausible = count && *count <= kVectorCountMax;
  // A count that is unreadable or above the limit is shown as 0, and its elements are not read.
  object["count"] = plausible ? *count : 0u;
  // A star anywhere in the type name decides for pointers before CHandle is looked for, since the
  // choice fixes the element size at 8 or 4 bytes.
  const bool pointers = type.find('*') != std::string_view::npos;
  const bool handles = !pointers && type.find("CHandle") != std::string_view::npos;
  if (!plausible || *count == 0 || elements == 0 || !(pointers || handles)) return object;

  const std::size_t stride = pointers ? 8 : 4;
  // Limits the elements examined, not the count reported: a vector of 100 pointers shows count 100
  // but reads 64 of them, 512 bytes.
  const std::size_t shown = std::min(*count, kVectorElementsShown);
  auto block = memory.read_bytes(elements, shown * stride);
  if (!block) return object;
  RecordView view(*block);
  Json slots = Json::array();
  for (std::size_t i = 0; i < shown; ++i) {
    std::optional<std::uint64_t> entity;
    if (pointers) {
      entity = view.at<std::uint64_t>(i * stride);
    } else if (auto entry = entity_by_handle(context.entities, view.at<std::uint32_t>(i * stride))) {
      entity = entry->address;
    }
    // Elements that name no entity or no player are skipped, so positions in the slots array do
    // not match positions in the vector.
    if (!entity) continue;
    if (auto slot = slot_of(context, *entity)) slots.push_back(*slot);
  }
  if (!slots.empty()) object["slots"] = std::move(slots);
  return object;
}

std::optional<Json> decode_enum(const FieldDecodeContext& context, const SchemaEnumInfo& info, std::uint64_t address) {
  auto raw = context.memory.read_u64(address);
  if (!raw) return std::nullopt;
  std::uint64_t value = *raw;
  const bool masked = info.width == 1 || info.width == 2 || info.width == 4;
  // Eight bytes were read whatever the enum's width, so the bytes of neighbouring fields are
  // masked off: with width 1, 0x1234 becomes 0x34. Width 8 is left unmasked, as shifting a 64-bit
  // value by 64 is undefined.
  if (masked) value &= (std::uint64_t{1} << (8 * info.width)) - 1;
  if (auto name = schema_enum_value_name(context.schema, context.memory, info.address, value)) return Json(*name);
  // A value without an enumerator name is shown as a number, unsigned when masked: a one-byte 0xFF
  // gives 255, not -1.
  if (masked) return Json(value);
  return Json(static_cast<std::int64_t>(value));
}

std::optional<Json> decode_pointer(const FieldDecodeContext& context, std::uint64_t address) {
  auto pointer = context.memory.read_u64(address);
  if (!pointer) return std::nullopt;
  if (*pointer == 0) return Json(nullptr);
  if (auto slot = slot_of(context, *pointer)) return slot_object(*slot);
  // A pointer to something other than a player's pawn has nothing to show, so the field is left
  // out.
  return std::nullopt;
}

}  // namespace

Json float32_hundredths(float value) {
  const float rounded = std::round(value * 100.0f) / 100.0f;
  if (!std::isfinite(rounded)) return Json(nullptr);
  const std::string text = float32_text(rounded);
  double widened = rounded;
  // For 1.2345 the rounded float is written as 1.23 and read back as the double nearest to that
  // text. If parsing failed, `widened` would keep the directly widened float.
  std::from_chars(text.data(), text.data() + text.size(), widened);
  return Json(widened);
}

std::optional<Json> modifier_field_decode(const FieldDecodeContext& context, const SchemaField& field,
                                          std::uint64_t address) {
  const std::string_view type = field.type_name;
  if (auto rule = exact_rule(type)) return decode_exact(context, *rule, address);
  if (type.starts_with("CUtlString") || type.starts_with("CUtlSymbolLarge")) return decode_text(context.memory, address);
  if (type.starts_with("CHandle") || type.starts_with("CEntityHandle"))
    return decode_exact(context, Rule::Handle, address);
  // Searched for anywhere in the name, so prefixed variants match too. A vector of handles gets
  // past the test above because its name does not begin with CHandle.
  if (type.find("UtlVector") != std::string_view::npos) return decode_vector(context, type, address);
  // A type with a schema address that is not an enum goes on to the pointer test.
  if (field.type_address != 0) {
    if (auto info = schema_enum_info(context.schema, context.memory, field.type_address))
      return decode_enum(context, *info, address);
  }
  if (type.ends_with('*')) return decode_pointer(context, address);
  return std::nullopt;
}

}  // namespace qm::reader

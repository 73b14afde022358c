/*
 * Holds the conversions that need no type record: numbers, colours, vectors and transforms to
 * text, and element names to sizes. Scalars come straight from the 8 raw bytes, cut to the type's
 * width, while values wider than that are read again from the field's address. An empty result
 * means the name is not known here, and the caller goes on to its next rule.
 */
#include "reader/explorer/explorer_values.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "reader/explorer/explorer.h"

namespace qm::reader {
namespace {

template <std::size_t N>
bool one_of(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

float f32_of(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// `count` floats from `address`, 4 bytes apart, each with `decimals`,
// joined by ", "; an unreadable float is 0.
std::string floats_text(MemoryRead& memory, std::uint64_t address, int count, int decimals) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    // Each float is read on its own, so one failure leaves the others intact.
    out += fmt::format("{:.{}f}", memory.read_f32(address + 4 * i).value_or(0.0f), decimals);
  }
  return out;
}

}  // namespace

// The lower bound is included and the upper is not. The renderer uses this to treat small numbers
// as null before it follows a pointer; it does not show that the memory can be read.
bool explorer_address_in_range(std::uint64_t value) { return value >= 0x10000 && value < 0x7FFFFFFFFFFF; }

std::string explorer_hex(std::uint64_t value) { return fmt::format("{:#x}", value); }

std::string explorer_quoted(std::string_view text) {
  // JSON escaping keeps quotes and line breaks visible inside the text. Invalid UTF-8 is replaced,
  // since the default handler would throw on it, and valid non-ASCII characters are kept as they
  // are.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string explorer_float_text(float value) {
  // NaN and infinity are handled first so that their spelling is fixed here; a NaN reads "nan"
  // whatever its sign bit.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return fmt::format("{:.4f}", value);
}

std::optional<std::string> explorer_scalar_text(std::string_view t, std::uint64_t raw) {
  const auto low32 = static_cast<std::uint32_t>(raw);
  // Only the lowest bit counts, so neighbouring bytes in the raw value have no effect.
  if (t == "bool") return (raw & 1) ? "true" : "false";
  // The cast drops the neighbours' bytes and sets the sign: a raw value of 0x12FF is -1 as int8
  // and 255 as uint8.
  if (t.starts_with("int8")) return std::to_string(static_cast<std::int8_t>(raw));
  if (t.starts_with("uint8") || t == "char8") return std::to_string(static_cast<std::uint8_t>(raw));
  if (t.starts_with("int16")) return std::to_string(static_cast<std::int16_t>(raw));
  if (t.starts_with("uint16")) return std::to_string(static_cast<std::uint16_t>(raw));
  constexpr std::array<std::string_view, 5> kSigned32 = {"GameTick_t", "HSequence", "CPlayerSlot", "CEntityIndex",
                                                         "CSplitScreenSlot"};
  if (t.starts_with("int32") || one_of(t, kSigned32)) return std::to_string(static_cast<std::int32_t>(low32));
  constexpr std::array<std::string_view, 3> kUnsigned32 = {"MatchID_t", "HeroBuildID_t", "WorldGroupId_t"};
  if (t.starts_with("uint32") || one_of(t, kUnsigned32)) return std::to_string(low32);
  if (t.starts_with("int64")) return std::to_string(static_cast<std::int64_t>(raw));
  if (t.starts_with("uint64")) return std::to_string(raw);
  constexpr std::array<std::string_view, 3> kFloat32 = {"float32", "GameTime_t", "CNetworkedQuantizedFloat"};
  if (one_of(t, kFloat32)) return explorer_float_text(f32_of(low32));
  if (t == "float64") return fmt::format("{:.4f}", std::bit_cast<double>(raw));
  if (t == "CUtlStringToken") return fmt::format("token 0x{:08x}", low32);
  return std::nullopt;
}

bool explorer_handle_type(std::string_view t) {
  return t.starts_with("CHandle") || t.starts_with("CEntityHandle") || t == "CGameSceneNodeHandle";
}

std::optional<std::string> explorer_composite_text(MemoryRead& memory, std::string_view t, std::uint64_t address,
                                                   std::uint64_t raw) {
  if (t == "Color") {
    // One byte per channel, lowest first: 0xFF0080FF gives rgba(255, 128, 0, 255).
    return fmt::format("rgba({}, {}, {}, {})", raw & 0xFF, (raw >> 8) & 0xFF, (raw >> 16) & 0xFF, (raw >> 24) & 0xFF);
  }
  constexpr std::array<std::string_view, 4> kVector3 = {"Vector", "QAngle", "RotationVector", "VectorWS"};
  // Three floats take 12 bytes, more than the raw value holds, so they are read from the address.
  if (one_of(t, kVector3)) return "(" + floats_text(memory, address, 3, 2) + ")";
  if (t == "Vector2D") return "(" + floats_text(memory, address, 2, 2) + ")";
  constexpr std::array<std::string_view, 3> kVector4 = {"Vector4D", "Quaternion", "QuaternionStorage"};
  if (one_of(t, kVector4)) return "(" + floats_text(memory, address, 4, 2) + ")";
  if (t == "CTransform") {
    // The position takes the first 12 bytes, and the quaternion starts at 16, not directly behind
    // it.
    return "pos(" + floats_text(memory, address, 3, 1) + ") quat(" + floats_text(memory, address + 16, 4, 2) + ")";
  }
  return std::nullopt;
}

// Gives the distance between elements of a vector. Plain types must match exactly here; handles
// and strings match by prefix because template arguments may follow. No result lets utl_vector ask
// the schema for the size of a class.
std::optional<std::uint32_t> explorer_element_size(std::string_view e) {
  constexpr std::array<std::string_view, 4> kOne = {"bool", "int8", "uint8", "char8"};
  constexpr std::array<std::string_view, 2> kTwo = {"int16", "uint16"};
  constexpr std::array<std::string_view, 9> kFour = {"int32",      "uint32",     "float32",     "MatchID_t",      "GameTime_t",
                                                     "GameTick_t", "CPlayerSlot", "HeroBuildID_t", "CUtlStringToken"};
  constexpr std::array<std::string_view, 4> kEight = {"int64", "uint64", "float64", "Vector2D"};
  constexpr std::array<std::string_view, 3> kTwelve = {"Vector", "QAngle", "RotationVector"};
  if (one_of(e, kOne)) return 1;
  if (one_of(e, kTwo)) return 2;
  if (one_of(e, kFour)) return 4;
  if (one_of(e, kEight)) return 8;
  if (one_of(e, kTwelve)) return 12;
  if (e.starts_with("CHandle") || e.starts_with("CEntityHandle")) return 4;
  if (e.ends_with('*')) return 8;
  if (e.starts_with("CUtlString") || e.starts_with("CUtlSymbolLarge")) return 8;
  return std::nullopt;
}

}  // namespace qm::reader

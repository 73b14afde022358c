/*
 * Reads protobuf strings and repeated scalars out of the game's memory. Sizes found there are
 * checked against a cap before they decide how much is read, and a failed read gives no value or
 * an empty result.
 */
#include "reader/reflect/object_read.h"

#include "util/utf8.h"

namespace qm::reader {
namespace {

constexpr std::uint64_t kInlineCapacity = 16;
constexpr std::size_t kStringObjectSize = 32;

std::uint64_t word_at(const std::uint8_t* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, 8);
  return value;
}

}  // namespace

std::optional<std::uint64_t> proto_string_object(std::uint64_t tagged) {
  // The low three bits are tags: 0x1003 becomes 0x1000, and a null pointer with tags alone gives
  // nothing.
  const std::uint64_t address = tagged & ~std::uint64_t{7};
  if (address < 8) return std::nullopt;
  return address;
}

std::optional<std::vector<std::uint8_t>> proto_string_bytes_read(MemoryRead& memory, std::uint64_t string_object) {
  std::uint8_t object[kStringObjectSize];
  if (!memory.read_into(string_object, object)) return std::nullopt;
  // The object holds the characters or a pointer to them in bytes 0 to 15, then the size at 16 and
  // the capacity at 24.
  const std::uint64_t size = word_at(object + 16);
  const std::uint64_t capacity = word_at(object + 24);
  const std::uint64_t limit = capacity < kInlineCapacity + 1 ? kInlineCapacity : capacity;
  if (size > limit || !memory.count_within(caps::kProtoStringBytes, size)) return std::nullopt;
  if (size == 0) return std::vector<std::uint8_t>();
  // Short text lies in the object itself; the limit of 16 above keeps this copy inside the inline
  // bytes.
  if (capacity < kInlineCapacity) return std::vector<std::uint8_t>(object, object + size);
  auto characters = memory.read_bytes(word_at(object), static_cast<std::size_t>(size));
  if (!characters) return std::nullopt;
  return std::move(*characters);
}

std::optional<std::string> proto_string_read(MemoryRead& memory, std::uint64_t string_object) {
  auto bytes = proto_string_bytes_read(memory, string_object);
  if (!bytes) return std::nullopt;
  return utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

RepeatedScalars repeated_scalar_read(MemoryRead& memory, std::uint64_t field, std::size_t width) {
  RepeatedScalars out;
  out.width = width;
  auto size = memory.read_i32(field);
  // The count is at `field` and the element pointer 8 bytes on. A negative count must stop here,
  // before it is cast to unsigned.
  if (!size || *size < 1 || !memory.count_within(caps::kRepeatedElements, static_cast<std::uint32_t>(*size))) return out;
  auto elements = memory.read_u64(field + 8);
  if (!elements || *elements == 0) return out;
  auto bytes = memory.read_bytes(*elements, static_cast<std::size_t>(*size) * width);
  if (bytes) out.bytes = std::move(*bytes);
  return out;
}

}  // namespace qm::reader

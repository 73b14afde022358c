#pragma once
// The two containers of a resident protobuf object that hold values rather
// than pointers to objects: the game's std::string and its repeated scalar
// field. Sizes read from game memory are bounded before anything is
// allocated for them.
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reader/memory/memory_read.h"

namespace qm::reader {

// A string or bytes field holds a tagged pointer: the low three bits are
// flags, and what is left below 8 means no string at all.
std::optional<std::uint64_t> proto_string_object(std::uint64_t tagged);

// The string object (the compiler's std::string: characters inline below a
// capacity of 16, else behind the pointer at +0; size at +16, capacity at
// +24) as raw bytes. Nothing when a read fails or the size is beyond 1 MiB
// or beyond the capacity.
std::optional<std::vector<std::uint8_t>> proto_string_bytes_read(MemoryRead& memory, std::uint64_t string_object);
// The same as text, invalid UTF-8 replaced by U+FFFD.
std::optional<std::string> proto_string_read(MemoryRead& memory, std::uint64_t string_object);

// The elements of a repeated scalar field, `width` bytes each, back to back.
struct RepeatedScalars {
  std::vector<std::uint8_t> bytes;
  std::size_t width = 0;

  std::size_t size() const { return width == 0 ? 0 : bytes.size() / width; }
  std::span<const std::uint8_t> element(std::size_t i) const { return {bytes.data() + i * width, width}; }
  // The element's bits, zero-extended.
  std::uint64_t bits(std::size_t i) const {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes.data() + i * width, width);
    return value;
  }
};

// Size i32 at the field, element pointer at +8. Empty on any failed read, a
// null pointer or a size outside 1..100000.
RepeatedScalars repeated_scalar_read(MemoryRead& memory, std::uint64_t field, std::size_t width);

}  // namespace qm::reader

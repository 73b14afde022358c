/*
 * Reads names and columns of 64-bit values from the game. The name readers build on each other:
 * one follows a pointer and hands the address to the next, which reads the text and validates it.
 */
#include "reader/schema/schema_read.h"

#include <algorithm>

#include "reader/schema/record_view.h"

namespace qm::reader {

bool schema_name_valid(std::string_view name) {
  // Where char is signed, a byte such as 0xE9 is negative and would pass the comparison without
  // the cast.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::optional<std::string> schema_name_read(MemoryRead& memory, std::uint64_t address, std::size_t max_len) {
  auto name = memory.read_cstr(address, max_len);
  if (!name || !schema_name_valid(*name)) return std::nullopt;
  return std::move(*name);
}

std::optional<std::string> schema_name_at(MemoryRead& memory, std::uint64_t pointer, std::size_t max_len) {
  auto address = memory.read_u64(pointer);
  if (!address) return std::nullopt;
  return schema_name_read(memory, *address, max_len);
}

std::vector<std::optional<std::uint64_t>> schema_u64_column_read(MemoryRead& memory, std::uint64_t base,
                                                                 std::size_t count, std::size_t stride,
                                                                 std::size_t offset) {
  std::vector<std::optional<std::uint64_t>> values(count);
  // Without this return, count - 1 would wrap around for an empty column.
  if (count == 0) return values;
  // The span ends with the last value, not the last entry: 3 entries 24 bytes apart need 2 * 24 +
  // 8 = 56 bytes, not 72.
  const std::size_t span = (count - 1) * stride + 8;
  if (auto block = memory.read_bytes(base + offset, span)) {
    RecordView view(*block);
    for (std::size_t i = 0; i < count; ++i) values[i] = view.at<std::uint64_t>(i * stride);
    return values;
  }
  // A failed read leaves its place empty, so position i still belongs to entry i.
  for (std::size_t i = 0; i < count; ++i)
    if (auto value = memory.read_u64(base + offset + i * stride)) values[i] = *value;
  return values;
}

}  // namespace qm::reader

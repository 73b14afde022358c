/*
 * Finds the descriptor table of one proto file inside the client image. The first scan looks for
 * the file name as zero-terminated text, the second for an aligned pointer to that text, and
 * table_at tests each such pointer as the name field of a table. The first candidate that passes
 * wins. Locations are returned as offsets from the image base.
 */
#include "reader/reflect_live/descriptor_table.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qm::reader {
namespace {

constexpr std::uint64_t kChunk = 1u << 20;

// Visits the readable chunks of [begin, end) in address order, each next
// chunk starting `overlap` bytes before the previous one ends, so a match
// of up to `overlap` bytes is never cut in two. Stops when `visit` says so.
template <typename Visit>
bool scan_chunks(MemoryRead& memory, std::uint64_t begin, std::uint64_t end, std::uint64_t overlap,
                 std::vector<std::uint8_t>& buffer, Visit visit) {
  // The overlap must be smaller than a chunk or the scan would not advance;
  // descriptor_table_locate refuses names that long. With an overlap of 8, the second chunk starts
  // at begin + 1048568.
  for (std::uint64_t start = begin; start < end; start += kChunk - overlap) {
    const std::size_t size = static_cast<std::size_t>(std::min(end - start, kChunk));
    std::span<std::uint8_t> chunk(buffer.data(), size);
    // A chunk that cannot be read is passed over whole, and the scan goes on with the next.
    if (memory.read_into(start, chunk) && visit(start, std::span<const std::uint8_t>(chunk))) return true;
    // Without this stop, the step back by the overlap would read the tail of the range again.
    if (size < kChunk || start + size == end) break;
  }
  return false;
}

std::optional<std::uint64_t> find_name(MemoryRead& memory, std::uint64_t begin, std::uint64_t end,
                                       std::string_view name, std::vector<std::uint8_t>& buffer) {
  std::optional<std::uint64_t> found;
  scan_chunks(memory, begin, end, name.size(), buffer, [&](std::uint64_t start, std::span<const std::uint8_t> chunk) {
    std::string_view text(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
      const std::size_t after = at + name.size();
      // The terminator must be in the same chunk. A name that ends exactly at the chunk's end is
      // found again at the start of the next one, with its terminator.
      if (after < text.size() && text[after] == '\0') {
        found = start + at;
        return true;
      }
    }
    return false;
  });
  return found;
}

// A failed read becomes 0, which the count, range and size tests in table_at turn down.
std::uint64_t u64_or_zero(MemoryRead& memory, std::uint64_t address) { return memory.read_u64(address).value_or(0); }
std::uint32_t u32_or_zero(MemoryRead& memory, std::uint64_t address) { return memory.read_u32(address).value_or(0); }

// `name_field` is where a table would keep the pointer to its file name.
std::optional<DescriptorTableLocation> table_at(MemoryRead& memory, std::uint64_t base, std::uint64_t end,
                                                std::uint64_t name_field) {
  // Places are relative to the name field, which lies 16 bytes into the table: the message count
  // is at 16 + 28 = 44, schemas at 48 and offsets at 64.
  auto in_image = [&](std::uint64_t address) { return address >= base && address < end; };
  const std::uint32_t messages = u32_or_zero(memory, name_field + 28);
  if (messages < 1 || messages > kDescriptorMessagesMax) return std::nullopt;
  const std::uint64_t schemas = u64_or_zero(memory, name_field + 32);
  const std::uint64_t offsets = u64_or_zero(memory, name_field + 48);
  if (!in_image(schemas) || !in_image(offsets)) return std::nullopt;
  // Every message's block in offsets[] has the object's metadata at +8,
  // right after the vtable pointer: the first block says so too.
  auto metadata = memory.read_u32(offsets + 4);
  if (!metadata || *metadata != 8) return std::nullopt;

  DescriptorTableLocation location;
  location.schemas_offset = schemas - base;
  location.offsets_offset = offsets - base;
  location.message_count = messages;
  location.table_offset = name_field - 16 - base;
  const std::uint64_t descriptor = u64_or_zero(memory, name_field - 8);
  const auto size = static_cast<std::int32_t>(u32_or_zero(memory, name_field - 12));
  // The descriptor is optional: if its pointer or size does not hold up, the location is still
  // returned, without it.
  if (in_image(descriptor) && size >= 1 && static_cast<std::uint32_t>(size) <= kDescriptorSizeMax) {
    location.descriptor_offset = descriptor - base;
    location.descriptor_size = static_cast<std::uint32_t>(size);
  }
  return location;
}

}  // namespace

std::optional<DescriptorTableLocation> descriptor_table_locate(MemoryRead& memory, std::uint64_t client_base,
                                                               std::uint64_t client_size, std::string_view file_name) {
  if (file_name.empty() || file_name.size() >= kChunk) return std::nullopt;
  const std::uint64_t end = client_base + client_size;
  std::vector<std::uint8_t> buffer(kChunk);

  const auto name = find_name(memory, client_base, end, file_name, buffer);
  if (!name) return std::nullopt;
  std::uint8_t pattern[8];
  // The name's address as the bytes of a pointer in memory, ready to compare with the raw chunk.
  std::memcpy(pattern, &*name, 8);

  std::optional<DescriptorTableLocation> found;
  scan_chunks(memory, client_base, end, 8, buffer, [&](std::uint64_t start, std::span<const std::uint8_t> chunk) {
    // Steps through addresses divisible by 8, whatever the chunk's own start: a start with
    // remainder 3 begins at position 5.
    for (std::size_t at = (8 - start % 8) % 8; at + 8 <= chunk.size(); at += 8) {
      if (std::memcmp(chunk.data() + at, pattern, 8) != 0) continue;
      const std::uint64_t name_field = start + at;
      // The table begins 16 bytes before this field, so a smaller distance would put its start
      // ahead of the image.
      if (name_field - client_base < 16) continue;
      found = table_at(memory, client_base, end, name_field);
      if (found) return true;
    }
    return false;
  });
  return found;
}

}  // namespace qm::reader

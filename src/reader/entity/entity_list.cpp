/*
 * Walks the game's entity chunks into a flat list plus a map from entity index to list position,
 * which handle lookups then use. The walk reads the chunk table, fetches each chunk in bulk into
 * one reused buffer and picks the identities out of it. Only a failed read of the entity system
 * global is an error; a table or chunk that cannot be read just leaves its entities out.
 */
#include "reader/entity/entity_list.h"

#include <algorithm>
#include <array>

#include "reader/schema/record_view.h"

namespace qm::reader {
namespace {

constexpr std::uint64_t kChunkTable = 0x10;
constexpr std::size_t kChunkSlots = 64;
constexpr std::uint32_t kChunkIdentities = 512;
constexpr std::size_t kIdentityStride = 112;
constexpr std::size_t kChunkHeader = 8;
constexpr std::size_t kChunkBytes = kChunkHeader + kChunkIdentities * kIdentityStride;  // 57,352
constexpr std::uint64_t kChunkFlagBits = 0xF;
// Smaller values are treated as an empty field rather than a pointer.
constexpr std::uint64_t kAddressMin = 0x10001;
constexpr std::uint32_t kIndexMask = 0x7FFF;
constexpr std::uint32_t kNoEntity = 0xFFFFFFFF;

// The chunk's bytes: the whole chunk in one read; where that fails, only
// as many identities as its count word says. False when neither reads.
bool chunk_read(MemoryRead& memory, std::uint64_t chunk, std::vector<std::uint8_t>& bytes) {
  // Restores the full size, since the previous chunk may have shrunk the shared buffer.
  bytes.resize(kChunkBytes);
  if (memory.read_into(chunk, bytes)) return true;
  auto count = memory.read_u32(chunk);
  if (!count) return false;
  // A count of 10 reads 10 * 112 + 8 = 1,128 bytes. The clamp stops a wild count from asking for
  // more than a chunk.
  bytes.resize(std::min(*count, kChunkIdentities) * kIdentityStride + kChunkHeader);
  return memory.read_into(chunk, bytes).has_value();
}

void chunk_list(MemoryRead& memory, EntityClassNames& names, std::uint32_t chunk_index, const RecordView& chunk,
                const EntityClassFilter& filter, EntityList& list) {
  const std::uint32_t count = chunk.holds(0, 4) ? std::min(chunk.at<std::uint32_t>(0), kChunkIdentities) : 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t identity = kChunkHeader + i * kIdentityStride;
    if (!chunk.holds(identity, 8)) continue;
    const auto entity = chunk.at<std::uint64_t>(identity);
    if (entity < kAddressMin) continue;
    if (!chunk.holds(identity + 8, 8)) continue;
    const auto class_info = chunk.at<std::uint64_t>(identity + 8);
    if (class_info < kAddressMin) continue;
    SharedClassName name = names.name(memory, class_info);
    if (!name) continue;
    // Counted before the filter, so the number includes entities the list leaves out.
    ++list.named_total;
    if (filter && filter(*name)) continue;
    // Slot 5 of chunk 2 has index 2 * 512 + 5 = 1029. The position is taken before the push, so it
    // equals the new entry's place; reordering the entries later would break the map.
    list.by_index[(chunk_index * kChunkIdentities + i) & kIndexMask] = list.entries.size();
    list.entries.push_back({std::move(name), entity});
  }
}

}  // namespace

ReadResult<EntityList> entity_list_walk(MemoryRead& memory, EntityClassNames& names,
                                        std::uint64_t entity_system_global, const EntityClassFilter& filter) {
  auto system = memory.read_u64(entity_system_global);
  if (!system) return std::unexpected(std::move(system).error());
  EntityList list;
  if (*system == 0) return list;

  std::array<std::uint8_t, kChunkSlots * 8> table;
  if (!memory.read_into(*system + kChunkTable, table)) return list;
  RecordView chunks(table);
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t c = 0; c < kChunkSlots; ++c) {
    const auto slot = chunks.at<std::uint64_t>(c * 8);
    if (slot == 0) break;  // the table ends at its first empty slot
    // The slot's low four bits are cleared to get the chunk's address. The table position `c`
    // still advances past an unreadable chunk, so later indexes stay right.
    if (!chunk_read(memory, slot & ~kChunkFlagBits, bytes)) continue;
    chunk_list(memory, names, c, RecordView(bytes), filter, list);
  }
  return list;
}

std::vector<std::uint64_t> entities_of_class(std::span<const EntityEntry> entries, std::string_view class_name) {
  std::vector<std::uint64_t> addresses;
  for (const EntityEntry& entry : entries)
    if (*entry.class_name == class_name) addresses.push_back(entry.address);
  return addresses;
}

const EntityEntry* entity_at_handle(const EntityList& list, std::uint32_t handle) {
  // Tested before masking, because 0xFFFFFFFF would mask to 0x7FFF, a valid index. Handle 0x18405
  // masks to 0x405, index 1029.
  if (handle == kNoEntity || list.by_index.empty()) return nullptr;
  auto it = list.by_index.find(handle & kIndexMask);
  if (it == list.by_index.end()) return nullptr;
  // Points into the list, so it is valid only while the list lives and its entries are not
  // changed.
  return &list.entries[it->second];
}

// Returns a copy that shares the name, for callers that outlive the list.
std::optional<EntityEntry> entity_by_handle(const EntityList& list, std::uint32_t handle) {
  if (const EntityEntry* entry = entity_at_handle(list, handle)) return *entry;
  return std::nullopt;
}

}  // namespace qm::reader

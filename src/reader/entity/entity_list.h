#pragma once
// The live entities of the game: the entity system keeps up to 64 chunks
// of 512 identities, each identity pointing at an entity and at its class
// information. One walk turns that into a list of (class name, address)
// with a lookup by entity index; nothing in it is refreshed afterwards.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reader/entity/entity_class_name.h"
#include "reader/memory/memory_read.h"

namespace qm::reader {

struct EntityEntry {
  SharedClassName class_name;  // never null in a list
  std::uint64_t address = 0;
};

struct EntityList {
  std::vector<EntityEntry> entries;  // chunk by chunk, by identity index within a chunk
  std::unordered_map<std::uint32_t, std::size_t> by_index;  // entity index → position in entries
  // Identities with a valid class name, those the filter removed included.
  std::uint64_t named_total = 0;
};

// True removes the entity from the list (it still counts in named_total).
using EntityClassFilter = std::function<bool(std::string_view class_name)>;

// `entity_system_global` is the address of the game variable that holds
// the entity system's address. Fails only when that variable cannot be
// read; a null entity system is an empty list, and every later failure
// (the chunk table, a chunk, an identity) shrinks the list silently. The
// entities are named through `names`, the cache of the game walked.
ReadResult<EntityList> entity_list_walk(MemoryRead& memory, EntityClassNames& names,
                                        std::uint64_t entity_system_global, const EntityClassFilter& filter = {});

// The addresses of the entries of exactly that class, in list order.
std::vector<std::uint64_t> entities_of_class(std::span<const EntityEntry> entries, std::string_view class_name);

// The entity behind a handle: its low 15 bits are the entity index (the
// serial above them is not compared); the handle with all bits set is no
// entity.
std::optional<EntityEntry> entity_by_handle(const EntityList& list, std::uint32_t handle);
// The same without a copy: the entry inside the list, or null.
const EntityEntry* entity_at_handle(const EntityList& list, std::uint32_t handle);

}  // namespace qm::reader

#pragma once
// What an entity handle held by a game object names, as the modifier
// records show it.
#include <cstdint>
#include <string>

#include "reader/entity/entity_list.h"

namespace qm::reader {

struct HandleTarget {
  std::string class_name;     // empty when the handle names no listed entity
  std::uint64_t address = 0;  // 0 likewise
  bool operator==(const HandleTarget&) const = default;
};

// The no-entity handle (all bits set) and a handle whose index is not in
// the list give the empty text and 0.
HandleTarget handle_class_name(const EntityList& entities, std::uint32_t handle);

}  // namespace qm::reader

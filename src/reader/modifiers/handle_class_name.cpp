/*
 * Turns an entity handle into a class name and address through the entity list.
 */
#include "reader/modifiers/handle_class_name.h"

namespace qm::reader {

HandleTarget handle_class_name(const EntityList& entities, std::uint32_t handle) {
  auto entry = entity_by_handle(entities, handle);
  if (!entry) return {};
  return {*entry->class_name, entry->address};
}

}  // namespace qm::reader

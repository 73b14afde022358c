/*
 * Empties each cache under its own lock; field lists already handed out stay alive.
 */
#include "reader/modifiers/modifier_caches.h"

namespace qm::reader {

void ModifierClassNameCache::clear() {
  std::lock_guard guard(lock);
  names.clear();
}

void ModifierFieldCache::clear() {
  std::lock_guard guard(lock);
  classes.clear();
}

}  // namespace qm::reader

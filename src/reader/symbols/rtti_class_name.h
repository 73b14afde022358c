#pragma once
// The class name of a game object from the run-time type information the
// game's compiler stores behind every virtual table: the complete-object
// locator just before the table leads to the type descriptor and its
// decorated name (".?AVCFoo@@" for class CFoo, ".?AUBar@@" for struct Bar).
#include <cstdint>
#include <optional>
#include <string>

#include "reader/memory/memory_read.h"

namespace qm::reader {

// None for anything that is not a plain class or struct name of 3 to 79
// letters, digits and underscores (names inside a namespace and template
// instances keep other characters), and for anything unreadable. Keeps no
// state; callers that name many objects cache by virtual-table address.
std::optional<std::string> rtti_class_name_read(MemoryRead& memory, std::uint64_t object);

}  // namespace qm::reader

#pragma once
// The schema walk: once per attach, every type scope of the engine's schema
// system into one index. Scopes are merged in a fixed order so that a class
// that several modules define takes the client's layout.
#include <cstdint>

#include "reader/memory/memory_read.h"
#include "reader/schema/schema_index.h"

namespace qm::reader {

// `schema_system` is the schema system object's address (the value of the
// resolved global). Fails only for a null address, an unreadable or
// implausible scope vector; every later failure skips one scope, binding,
// field or base and the walk goes on.
ReadResult<SchemaIndex> schema_dump(MemoryRead& memory, std::uint64_t schema_system);

}  // namespace qm::reader

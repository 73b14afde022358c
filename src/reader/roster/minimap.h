#pragma once
// The fog-of-war entries of the game's minimap object as points with a
// team and the packed position the game keeps.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "reader/entity/entity_class_name.h"
#include "reader/memory/memory_read.h"
#include "reader/schema/schema_index.h"
#include "util/json.h"

namespace qm::reader {

// {"team": the team byte as a signed number, "xy": the low 16 bits of the
// position word}.
Json minimap_point_json(std::uint8_t team, std::uint32_t position);

// The points of `count` entries `stride` bytes apart from `start`, in
// entry order; an entry whose team or position cannot be read is left out.
Json minimap_points(MemoryRead& memory, std::uint64_t start, std::size_t count, std::size_t stride,
                    std::size_t team_offset, std::size_t position_offset);

// {"entities": points} of the first CCitadelTrooperMinimap, an empty list
// when there is none or its vector is implausible; the error objects of
// command_entity_walk before that.
Json minimap_read(MemoryRead* memory, EntityClassNames& names, std::optional<std::uint64_t> entity_system,
                  const SchemaIndex& schema);

}  // namespace qm::reader

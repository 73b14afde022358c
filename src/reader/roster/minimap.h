#pragma once
// The fog-of-war entries of the game's minimap object as points with a
// team and the packed position the game keeps.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reader/entity/entity_class_name.h"
#include "reader/memory/memory_read.h"
#include "reader/schema/schema_index.h"
#include "util/record_table.h"

namespace qm::reader {

// The team byte as a signed number, and the low 16 bits of the position word.
struct MinimapPoint {
  std::int32_t team = 0;
  std::uint32_t xy = 0;
};
const record::Codec& codec_for(record::Tag<MinimapPoint>);

MinimapPoint minimap_point(std::uint8_t team, std::uint32_t position);

// {"entities": points}, or {"error": text} when there is nothing to read.
struct MinimapPoints {
  std::optional<std::string> error;
  std::optional<std::vector<MinimapPoint>> entities;
};
const record::Codec& codec_for(record::Tag<MinimapPoints>);

// The points of `count` entries `stride` bytes apart from `start`, in
// entry order; an entry whose team or position cannot be read is left out.
std::vector<MinimapPoint> minimap_points(MemoryRead& memory, std::uint64_t start, std::size_t count,
                                         std::size_t stride, std::size_t team_offset, std::size_t position_offset);

// The points of the first CCitadelTrooperMinimap, an empty list when there
// is none or its vector is implausible; the errors of command_entity_walk
// before that.
MinimapPoints minimap_read(MemoryRead* memory, EntityClassNames& names, std::optional<std::uint64_t> entity_system,
                           const SchemaIndex& schema);

}  // namespace qm::reader

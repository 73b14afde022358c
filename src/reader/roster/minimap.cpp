#include "reader/roster/minimap.h"

#include <algorithm>

#include "reader/roster/element_array.h"
#include "reader/roster/entity_roles.h"
#include "reader/schema/record_view.h"
#include "reader/schema/schema_lookups.h"

namespace qm::reader {
namespace {

// The entry layout of the running build, else the one the game has long had.
struct FogEntryLayout {
  std::size_t stride = 8;
  std::size_t team = 4;
  std::size_t position = 6;
};

FogEntryLayout fog_entry_layout(const SchemaIndex& schema, MemoryRead& memory) {
  FogEntryLayout layout;
  if (auto size = schema_class_size(schema, memory, "STrooperFOWEntity")) layout.stride = *size;
  if (auto team = schema_field_offset(schema, "STrooperFOWEntity", "m_nTeam")) layout.team = *team;
  if (auto position = schema_field_offset(schema, "STrooperFOWEntity", "m_nPositionXY")) layout.position = *position;
  return layout;
}

}  // namespace

Json minimap_point_json(std::uint8_t team, std::uint32_t position) {
  Json point = Json::object();
  point["team"] = static_cast<int>(static_cast<std::int8_t>(team));
  point["xy"] = position & 0xFFFF;
  return point;
}

Json minimap_points(MemoryRead& memory, std::uint64_t start, std::size_t count, std::size_t stride,
                    std::size_t team_offset, std::size_t position_offset) {
  Json points = Json::array();
  const std::size_t first = std::min(team_offset, position_offset);
  const std::size_t end = std::max(team_offset + 1, position_offset + 4);
  ElementArray entries(memory, start, count, stride, first, end);
  for (std::size_t i = 0; i < count; ++i) {
    auto team = entries.get<std::uint8_t>(i, team_offset);
    auto position = entries.get<std::uint32_t>(i, position_offset);
    if (team && position) points.push_back(minimap_point_json(*team, *position));
  }
  return points;
}

Json minimap_read(MemoryRead* memory, EntityClassNames& names, std::optional<std::uint64_t> entity_system,
                  const SchemaIndex& schema) {
  auto list = command_entity_walk(memory, names, entity_system);
  if (!list) return std::move(list).error();
  Json reply = Json::object();
  reply["entities"] = Json::array();
  const auto minimaps = entities_of_class(list->entries, "CCitadelTrooperMinimap");
  auto field = schema_field_offset(schema, "CCitadelTrooperMinimap", "m_vecFOWEntities");
  if (minimaps.empty() || !field) return reply;
  std::uint8_t header[16];
  if (!memory->read_into(minimaps.front() + *field, header)) return reply;
  const auto count = RecordView(header).at<std::int32_t>(0);
  const auto entries = RecordView(header).at<std::uint64_t>(8);
  if (entries < 0x10000 || count <= 0 || !memory->count_within(caps::kFogEntries, static_cast<std::uint32_t>(count)))
    return reply;
  const FogEntryLayout layout = fog_entry_layout(schema, *memory);
  reply["entities"] = minimap_points(*memory, entries, static_cast<std::size_t>(count), layout.stride, layout.team,
                                     layout.position);
  return reply;
}

}  // namespace qm::reader

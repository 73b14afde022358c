/*
 * Finds the minimap object through the entity walk, reads the header of its entry vector, and
 * turns the entries into points. Control runs from minimap_read, which checks the count and
 * address before any entry is read, through the entry layout to minimap_points. The layout is
 * looked up again on each read that gets that far. Only a failed entity walk becomes an error;
 * later obstacles end in an empty list.
 */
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

// Each of the three values is replaced on its own, so a schema that lacks one keeps the default
// for that one beside the others it did supply.
FogEntryLayout fog_entry_layout(const SchemaIndex& schema, MemoryRead& memory) {
  FogEntryLayout layout;
  if (auto size = schema_class_size(schema, memory, "STrooperFOWEntity")) layout.stride = *size;
  if (auto team = schema_field_offset(schema, "STrooperFOWEntity", "m_nTeam")) layout.team = *team;
  if (auto position = schema_field_offset(schema, "STrooperFOWEntity", "m_nPositionXY")) layout.position = *position;
  return layout;
}

}  // namespace

const record::Codec& codec_for(record::Tag<MinimapPoint>) {
  static const record::RecordCodec codec(
      "MinimapPoint", {record::required<&MinimapPoint::team>("team"), record::required<&MinimapPoint::xy>("xy")});
  return codec;
}

const record::Codec& codec_for(record::Tag<MinimapPoints>) {
  static const record::RecordCodec codec("MinimapPoints", {record::defaulted<&MinimapPoints::error>("error"),
                                                           record::defaulted<&MinimapPoints::entities>("entities")});
  return codec;
}

MinimapPoint minimap_point(std::uint8_t team, std::uint32_t position) {
  // The cast through a signed byte makes 255 come out as -1. A position word of 0x00051234 keeps
  // 0x1234; the upper half is dropped because it can belong to whatever follows the field.
  return {.team = static_cast<std::int8_t>(team), .xy = position & 0xFFFF};
}

std::vector<MinimapPoint> minimap_points(MemoryRead& memory, std::uint64_t start, std::size_t count,
                                         std::size_t stride, std::size_t team_offset, std::size_t position_offset) {
  std::vector<MinimapPoint> points;
  // The window read of each entry must hold the one-byte team and the whole four-byte position
  // word, whichever comes first. With the default layout it is bytes 4 to 10, which reaches two
  // bytes past the 8-byte stride.
  const std::size_t first = std::min(team_offset, position_offset);
  const std::size_t end = std::max(team_offset + 1, position_offset + 4);
  ElementArray entries(memory, start, count, stride, first, end);
  for (std::size_t i = 0; i < count; ++i) {
    auto team = entries.get<std::uint8_t>(i, team_offset);
    auto position = entries.get<std::uint32_t>(i, position_offset);
    if (team && position) points.push_back(minimap_point(*team, *position));
  }
  return points;
}

MinimapPoints minimap_read(MemoryRead* memory, EntityClassNames& names, std::optional<std::uint64_t> entity_system,
                           const SchemaIndex& schema) {
  auto list = command_entity_walk(memory, names, entity_system);
  if (!list) return {.error = std::move(list).error()};
  // The list is set, though empty, from here on, so the early returns below answer with no points
  // instead of leaving both members unset.
  MinimapPoints reply{.entities = std::vector<MinimapPoint>{}};
  const auto minimaps = entities_of_class(list->entries, "CCitadelTrooperMinimap");
  auto field = schema_field_offset(schema, "CCitadelTrooperMinimap", "m_vecFOWEntities");
  if (minimaps.empty() || !field) return reply;
  std::uint8_t header[16];
  if (!memory->read_into(minimaps.front() + *field, header)) return reply;
  const auto count = RecordView(header).at<std::int32_t>(0);
  const auto entries = RecordView(header).at<std::uint64_t>(8);
  // The sign is tested before the cast: a count of -1 would otherwise become 4294967295.
  if (entries < 0x10000 || count <= 0 || !memory->count_within(caps::kFogEntries, static_cast<std::uint32_t>(count)))
    return reply;
  const FogEntryLayout layout = fog_entry_layout(schema, *memory);
  reply.entities = minimap_points(*memory, entries, static_cast<std::size_t>(count), layout.stride, layout.team,
                                     layout.position);
  return reply;
}

}  // namespace qm::reader

/*
 * Lists the entities whose classes a table names, with the values a developer command shows.
 * entity_roles_read() takes the entity list from command_entity_walk(), matches it against the
 * table, checks the number found against a cap, and only then has role_record() read each entity
 * through words_read(), one batch per entity. A failure before that point becomes the error text
 * of the whole answer; after it, an unreadable value falls back to 0 or, for a lane, to none.
 */
#include "reader/roster/entity_roles.h"

#include <array>

#include "platform/process_handle.h"
#include "reader/entity/entity_class_name.h"
#include "reader/memory/reader_error.h"
#include "reader/schema/record_view.h"

namespace qm::reader {
namespace {

// The 32-bit values at `offsets` of one object in one batch of reads;
// none where there is no offset or the read fails.
template <std::size_t N>
std::array<std::optional<std::int32_t>, N> words_read(MemoryRead& memory, std::uint64_t object,
                                                      const std::array<std::optional<std::uint32_t>, N>& offsets) {
  // The spans below point into this array, so it must stay in place until the batch has been read.
  std::array<std::array<std::uint8_t, 4>, N> bytes{};
  std::vector<ReadSpan> spans;
  // Leads from a span back to the position of its offset, as a missing offset gets no span: with
  // the second of four missing, the three spans map to 0, 2 and 3.
  std::array<std::size_t, N> which{};
  for (std::size_t i = 0; i < N; ++i) {
    if (!offsets[i]) continue;
    which[spans.size()] = i;
    spans.push_back({object + *offsets[i], bytes[i]});
  }
  memory.read_batch(spans);
  std::array<std::optional<std::int32_t>, N> values;
  for (std::size_t k = 0; k < spans.size(); ++k)
    if (spans[k].ok) values[which[k]] = RecordView(bytes[which[k]]).at<std::int32_t>(0);
  return values;
}

RoleEntity role_record(MemoryRead& memory, const SchemaIndex& schema, const EntityRole& row, std::uint64_t entity) {
  // The bound names follow the order of the offsets in the list, so the two must change together.
  const auto [team, health, max_health, lane] =
      words_read<4>(memory, entity,
                    {schema_field_offset(schema, "C_BaseEntity", "m_iTeamNum"),
                     schema_field_offset(schema, "C_BaseEntity", "m_iHealth"),
                     schema_field_offset(schema, "C_BaseEntity", "m_iMaxHealth"),
                     schema_field_offset(schema, row.class_name, "m_iLane")});
  // Four bytes are read for the team but only the lowest is kept: 0x00000302 gives 2. An
  // unreadable health counts as 0, and so as not alive.
  return RoleEntity{
      .role = std::string(row.role),
      .class_name = std::string(row.class_name),
      .team = team ? static_cast<std::uint8_t>(*team & 0xFF) : 0,
      .health = health.value_or(0),
      .max_health = max_health.value_or(0),
      .alive = health.value_or(0) > 0,
      .lane = lane,
  };
}

}  // namespace

const record::Codec& codec_for(record::Tag<RoleEntity>) {
  // Built on the first call and kept from then on, so the reference returned stays valid.
  static const record::RecordCodec codec("RoleEntity",
                                         {record::required<&RoleEntity::role>("role"),
                                          record::required<&RoleEntity::class_name>("class"),
                                          record::required<&RoleEntity::team>("team"),
                                          record::required<&RoleEntity::health>("health"),
                                          record::required<&RoleEntity::max_health>("max_health"),
                                          record::required<&RoleEntity::alive>("alive"),
                                          record::required<&RoleEntity::lane>("lane")},
                                         {.absent = record::Absent::null});
  return codec;
}

const record::Codec& codec_for(record::Tag<RoleEntities>) {
  static const record::RecordCodec codec("RoleEntities", {record::defaulted<&RoleEntities::error>("error"),
                                                          record::defaulted<&RoleEntities::entities>("entities")});
  return codec;
}

std::expected<EntityList, std::string> command_entity_walk(MemoryRead* memory, EntityClassNames& names,
                                                          std::optional<std::uint64_t> entity_system) {
  // Both checks come before the walk because it dereferences the memory and the address.
  if (memory == nullptr) return std::unexpected(std::string(kNotAttachedText));
  if (!entity_system) return std::unexpected("entity_system unresolved");
  auto list = entity_list_walk(*memory, names, *entity_system, entity_class_is_static_world);
  if (!list) return std::unexpected("entity walk failed");
  return std::move(*list);
}

RoleEntities entity_roles_read(MemoryRead* memory, EntityClassNames& names, std::optional<std::uint64_t> entity_system,
                               const SchemaIndex& schema, std::span<const EntityRole> table) {
  auto list = command_entity_walk(memory, names, entity_system);
  if (!list) return {.error = std::move(list).error()};
  std::vector<std::pair<const EntityRole*, std::uint64_t>> found;
  // The table is the outer loop, so the result is grouped by row, and a class named in two rows
  // would be listed under both. The row pointers lead into the caller's table.
  for (const EntityRole& row : table)
    for (std::uint64_t entity : entities_of_class(list->entries, row.class_name)) found.emplace_back(&row, entity);
  // Too many matches turn the whole answer into an error instead of a shortened list, before the
  // values of a single entity are read.
  if (!memory->count_within(caps::kRoleEntities, found.size()))
    return {.error = count_cap_text(caps::kRoleEntities, found.size())};
  std::vector<RoleEntity> entities;
  entities.reserve(found.size());
  for (const auto& [row, entity] : found) entities.push_back(role_record(*memory, schema, *row, entity));
  return {.entities = std::move(entities)};
}

}  // namespace qm::reader

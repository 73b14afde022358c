#include "reader/roster/entity_roles.h"

#include <array>

#include "platform/process_handle.h"
#include "reader/entity/entity_class_name.h"
#include "reader/schema/record_view.h"

namespace qm::reader {
namespace {

Json error_object(std::string_view text) {
  Json object = Json::object();
  object["error"] = text;
  return object;
}

// The 32-bit values at `offsets` of one object in one batch of reads;
// none where there is no offset or the read fails.
template <std::size_t N>
std::array<std::optional<std::int32_t>, N> words_read(MemoryRead& memory, std::uint64_t object,
                                                      const std::array<std::optional<std::uint32_t>, N>& offsets) {
  std::array<std::array<std::uint8_t, 4>, N> bytes{};
  std::vector<ReadSpan> spans;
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

Json role_record(MemoryRead& memory, const SchemaIndex& schema, const EntityRole& row, std::uint64_t entity) {
  const auto [team, health, max_health, lane] =
      words_read<4>(memory, entity,
                    {schema_field_offset(schema, "C_BaseEntity", "m_iTeamNum"),
                     schema_field_offset(schema, "C_BaseEntity", "m_iHealth"),
                     schema_field_offset(schema, "C_BaseEntity", "m_iMaxHealth"),
                     schema_field_offset(schema, row.class_name, "m_iLane")});
  Json record = Json::object();
  record["role"] = row.role;
  record["class"] = row.class_name;
  record["team"] = team ? static_cast<std::uint8_t>(*team & 0xFF) : 0;
  record["health"] = health.value_or(0);
  record["max_health"] = max_health.value_or(0);
  record["alive"] = health.value_or(0) > 0;
  record["lane"] = lane ? Json(*lane) : Json(nullptr);
  return record;
}

}  // namespace

std::expected<EntityList, Json> command_entity_walk(MemoryRead* memory, EntityClassNames& names,
                                                   std::optional<std::uint64_t> entity_system) {
  if (memory == nullptr) return std::unexpected(error_object("not attached"));
  if (!entity_system) return std::unexpected(error_object("entity_system unresolved"));
  auto list = entity_list_walk(*memory, names, *entity_system, entity_class_is_static_world);
  if (!list) return std::unexpected(error_object("entity walk failed"));
  return std::move(*list);
}

Json entity_roles_read(MemoryRead* memory, EntityClassNames& names, std::optional<std::uint64_t> entity_system,
                       const SchemaIndex& schema,
                       std::span<const EntityRole> table) {
  auto list = command_entity_walk(memory, names, entity_system);
  if (!list) return std::move(list).error();
  std::vector<std::pair<const EntityRole*, std::uint64_t>> found;
  for (const EntityRole& row : table)
    for (std::uint64_t entity : entities_of_class(list->entries, row.class_name)) found.emplace_back(&row, entity);
  if (!memory->count_within(caps::kRoleEntities, found.size()))
    return error_object(count_cap_text(caps::kRoleEntities, found.size()));
  Json entities = Json::array();
  for (const auto& [row, entity] : found) entities.push_back(role_record(*memory, schema, *row, entity));
  Json reply = Json::object();
  reply["entities"] = std::move(entities);
  return reply;
}

}  // namespace qm::reader

/*
 * Turns a class name and an address into rows sorted by offset: the schema supplies the fields, 8
 * bytes are read for each, and explorer_field_render makes the text and the optional node from
 * them. The class lookup is kept apart from the reading of an object, so a caller with many
 * objects of one class collects the fields once. The codecs fix how nodes and rows are written
 * out, and the entity summary flattens a list walk into plain pairs.
 */
#include <algorithm>

#include <fmt/format.h>

#include "reader/entity/entity_list.h"
#include "reader/explorer/explorer.h"
#include "reader/schema/schema_class_fields.h"
#include "reader/schema/schema_lookups.h"

namespace qm::reader {

const record::Codec& codec_for(record::Tag<ExplorerNode>) {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const record::RecordCodec codec("ExplorerNode",
                                         {record::required<&ExplorerNode::kind>("kind"),
                                          record::required<&ExplorerNode::type_name>("type_name"),
                                          record::required<&ExplorerNode::addr>("addr"),
                                          record::required<&ExplorerNode::count>("count"),
                                          record::required<&ExplorerNode::elem_stride>("elem_stride")},
                                         {.absent = record::Absent::null});
  return codec;
}

const record::Codec& codec_for(record::Tag<ExplorerField>) {
  static const record::RecordCodec codec("ExplorerField",
                                         {record::required<&ExplorerField::name>("name"),
                                          record::required<&ExplorerField::offset>("offset"),
                                          record::required<&ExplorerField::type_name>("type_name"),
                                          record::required<&ExplorerField::value>("value"),
                                          record::required<&ExplorerField::raw>("raw"),
                                          record::required<&ExplorerField::node>("node"),
                                          record::required<&ExplorerField::declared_in>("declared_in")},
                                         {.absent = record::Absent::null});
  return codec;
}

std::vector<ExplorerField> explorer_node_list(const ExplorerContext& context, std::string_view class_name,
                                              std::uint64_t base) {
  const std::optional<std::uint64_t> layout = schema_class_layout(context.schema, context.memory, class_name);
  if (!layout) return {};
  // Whatever the collect call returns lives until this statement ends, so the span the rows are
  // built from stays valid throughout.
  return explorer_rows_at(context, schema_class_fields_collect(context.memory, *layout), base);
}

std::vector<ExplorerField> explorer_rows_at(const ExplorerContext& context, std::span<const SchemaField> fields,
                                            std::uint64_t base) {
  std::vector<ExplorerField> rows;
  rows.reserve(fields.size());
  for (const SchemaField& field : fields) {
    // Address and reported offset go through the same unsigned cast and so agree with each other.
    // A negative offset would not step back: -8 would add 0xFFFFFFF8.
    const std::uint64_t address = base + static_cast<std::uint32_t>(field.offset);
    // The read is 8 bytes wide whatever the field's size, so a 1-byte field also brings in its 7
    // neighbours and the renderer has to cut them off. A failed read counts as 0, which keeps the
    // row in the list.
    const std::uint64_t raw = context.memory.read_u64(address).value_or(0);
    RenderedValue rendered = explorer_field_render(context, address, raw, field.type_name, field.type_address);
    rows.push_back({field.name, field.type_name, std::move(rendered.value), fmt::format("0x{:016x}", raw),
                    field.declared_in, std::move(rendered.node), static_cast<std::uint32_t>(field.offset)});
  }
  // Stable, because fields can share an offset, as bit fields in one byte do; these keep the order
  // in which they were collected.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const ExplorerField& a, const ExplorerField& b) { return a.offset < b.offset; });
  return rows;
}

ReadResult<std::vector<std::pair<std::string, std::uint64_t>>> entity_list_summary(MemoryRead& memory,
                                                                                  EntityClassNames& names,
                                                                                  std::uint64_t entity_system) {
  ReadResult<EntityList> list = entity_list_walk(memory, names, entity_system);
  if (!list) return std::unexpected(list.error());
  std::vector<std::pair<std::string, std::uint64_t>> out;
  out.reserve(list->entries.size());
  // The dereference relies on the list's rule that a class name is never null. The text is copied,
  // so the pairs do not depend on the list once it is gone.
  for (const EntityEntry& entry : list->entries) out.emplace_back(*entry.class_name, entry.address);
  return out;
}

}  // namespace qm::reader

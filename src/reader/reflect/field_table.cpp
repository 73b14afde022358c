#include "reader/reflect/field_table.h"

#include "reader/reflect_live/overlay.h"

namespace qm::reader {

std::optional<FieldTable> field_table_find(std::string_view message) {
  if (RowTableRef live = reflection_overlay_get(message)) {
    FieldTable table{live->rows(), live->forms(), live->has_bits_offset(), nullptr};
    table.live = std::move(live);
    return table;
  }
  auto compiled = proto_fields_lookup(message);
  if (!compiled || !*compiled) return std::nullopt;
  return FieldTable{**compiled, {}, kNoEntry, nullptr};
}

}  // namespace qm::reader

/*
 * Finds a message's rows by name, with a live table taking precedence over a compiled one.
 */
#include "reader/reflect/field_table.h"

namespace qm::reader {

std::optional<FieldTable> field_table_find(const ReflectionOverlay& live, std::string_view message) {
  if (RowTableRef found = live.get(message)) {
    FieldTable table{found->rows(), found->forms(), found->has_bits_offset(), nullptr};
    // The spans above view the live table, so its reference has to travel with them.
    table.live = std::move(found);
    return table;
  }
  auto compiled = proto_fields_lookup(message);
  if (!compiled || !*compiled) return std::nullopt;
  return FieldTable{**compiled, {}, kNoEntry, nullptr};
}

}  // namespace qm::reader

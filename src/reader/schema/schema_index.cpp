/*
 * Makes an empty index and looks up a field's offset in a filled one, first by class and then by
 * field, with none when either is absent.
 */
#include "reader/schema/schema_index.h"

namespace qm::reader {

SchemaIndex schema_index_empty() { return SchemaIndex{}; }

std::optional<std::uint32_t> schema_field_offset(const SchemaIndex& index, std::string_view class_name,
                                                 std::string_view field_name) {
  auto fields = index.class_fields.find(class_name);
  if (fields == index.class_fields.end()) return std::nullopt;
  auto field = fields->second.find(field_name);
  if (field == fields->second.end()) return std::nullopt;
  // Stored offsets are never negative, so the cast keeps their value.
  return static_cast<std::uint32_t>(field->second);
}

}  // namespace qm::reader

/*
 * Packs a derived message into one immutable table. All text goes into a single block sized
 * beforehand, and the rows hold views into it, so the block must never move or be freed before the
 * rows.
 */
#include "reader/reflect_live/row_table.h"

#include <cstring>

namespace qm::reader {

std::shared_ptr<const RowTable> RowTable::build(const DerivedMessage& message) {
  std::size_t text_size = 0;
  // Must count exactly the strings that keep copies below, since keep does no bounds check.
  for (const DerivedField& field : message.fields)
    text_size += field.name.size() + (field.nested_type ? field.nested_type->size() : 0);

  std::shared_ptr<RowTable> table(new RowTable());
  table->names_ = std::make_unique<char[]>(text_size);
  table->rows_.reserve(message.fields.size());
  table->forms_.reserve(message.fields.size());
  table->has_bits_offset_ = message.has_bits_offset;
  table->object_size_ = message.object_size;

  char* at = table->names_.get();
  auto keep = [&at](const std::string& text) {
    std::memcpy(at, text.data(), text.size());
    std::string_view kept(at, text.size());
    at += text.size();
    return kept;
  };
  for (const DerivedField& field : message.fields) {
    std::optional<std::string_view> nested;
    if (field.nested_type) nested = keep(*field.nested_type);
    table->rows_.push_back({nested, keep(field.name), field.number, field.offset, field.kind, field.repeated});
    // Pushed in step with the row, so the same index serves both lists.
    table->forms_.push_back({field.type, field.has_bit});
  }
  return table;
}

}  // namespace qm::reader

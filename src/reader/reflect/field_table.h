#pragma once
// The one place the object walkers get a message's field table: the live
// overlay's table when it has one, else the compiled table, else none.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "reader/fieldtables/proto_fields.h"
#include "reader/reflect_live/overlay.h"
#include "reader/reflect_live/row_table.h"

namespace qm::reader {

struct FieldTable {
  std::span<const ProtoFieldEntry> rows;
  // One per row for a live table; empty for a compiled one.
  std::span<const LiveFieldForm> forms;
  std::uint32_t has_bits_offset = kNoEntry;
  RowTableRef live;  // keeps a live table alive while it is walked

  // A compiled table knows no has-bits, and of the wire forms only which
  // integers travel fixed-width.
  LiveFieldForm form(std::size_t row) const {
    if (!forms.empty()) return forms[row];
    if (!rows[row].fixed_width) return {};
    switch (rows[row].kind) {
      case ProtoFieldKind::UInt64: return {DescriptorType::Fixed64};
      case ProtoFieldKind::Int64: return {DescriptorType::SFixed64};
      case ProtoFieldKind::UInt32: return {DescriptorType::Fixed32};
      default: return {DescriptorType::SFixed32};
    }
  }
  // Whether presence of this row is read from the object's has-bits.
  bool has_presence(std::size_t row) const { return has_bits_offset != kNoEntry && form(row).has_bit != kNoEntry; }
};

// Nothing for a message neither source tables (a compiled "no layout" is
// none as well).
std::optional<FieldTable> field_table_find(const ReflectionOverlay& live, std::string_view message);

}  // namespace qm::reader

/*
 * Checks derived layouts against the compiled ones, message by message, and collects the
 * differences as text. It starts from the derived messages, so a compiled message that was not
 * derived does not show up.
 */
#include "reader/reflect_live/compare.h"

#include <algorithm>

#include <fmt/format.h>

#include "reader/fieldtables/proto_fields.h"
#include "util/text.h"

namespace qm::reader {
namespace {

constexpr std::size_t kExamples = 6;

}  // namespace

std::string TableComparison::examples() const {
  std::string out = "[";
  std::size_t taken = 0;
  for (const auto* list : {&moved, &added, &removed}) {
    for (const std::string& text : *list) {
      // Leaves only the inner loop; the lists that follow stop here at their first element, so the
      // cap holds over all three.
      if (taken == kExamples) break;
      if (taken++ > 0) out += ", ";
      out += debug_quoted(text);
    }
  }
  return out + "]";
}

TableComparison compiled_tables_compare(std::span<const DerivedMessage> messages) {
  TableComparison comparison;
  for (const DerivedMessage& message : messages) {
    auto compiled = proto_fields_lookup(message.full_name);
    // A message without compiled rows is only counted; its fields are not listed as added.
    if (!compiled || !*compiled) {
      ++comparison.new_messages;
      continue;
    }
    const std::span<const ProtoFieldEntry> rows = **compiled;
    for (const DerivedField& field : message.fields) {
      auto row = std::find_if(rows.begin(), rows.end(),
                              [&](const ProtoFieldEntry& r) { return r.field_number == field.number; });
      if (row == rows.end())
        comparison.added.push_back(fmt::format("{}.{}", message.full_name, field.name));
      else if (row->offset != field.offset)
        comparison.moved.push_back(
            fmt::format("{}.{} {:#x}->{:#x}", message.full_name, field.name, row->offset, field.offset));
    }
    // The reverse pass: the loop above starts from derived fields and cannot notice a compiled
    // number that none of them carries.
    for (const ProtoFieldEntry& row : rows) {
      bool derived = std::any_of(message.fields.begin(), message.fields.end(),
                                 [&](const DerivedField& f) { return f.number == row.field_number; });
      if (!derived) comparison.removed.push_back(fmt::format("{}.{}", message.full_name, row.field_name));
    }
  }
  return comparison;
}

}  // namespace qm::reader

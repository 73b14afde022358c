#pragma once
// How a file's derived layout differs from the compiled tables: what the
// live reflection reports when it takes over from them.
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "reader/reflect_live/row_table.h"

namespace qm::reader {

struct TableComparison {
  std::size_t new_messages = 0;      // derived messages without a compiled table
  std::vector<std::string> moved;    // "Msg.field 0x18->0x20"
  std::vector<std::string> added;    // "Msg.field": derived, not compiled
  std::vector<std::string> removed;  // "Msg.field": compiled, not derived

  bool matches() const { return new_messages == 0 && moved.empty() && added.empty() && removed.empty(); }
  // The first six differences, moved ones first, as a quoted list:
  // ["A.x 0x18->0x20", "B.y"].
  std::string examples() const;
};

// Fields are matched by number; kind and repeated flag are not compared.
TableComparison compiled_tables_compare(std::span<const DerivedMessage> messages);

}  // namespace qm::reader

/*
 * Binary-searches the layouts by name, which works only while they stay sorted.
 */
#include "reader/fieldtables/proto_fields.h"

#include <algorithm>

namespace qm::reader {

std::optional<ProtoFieldTable> proto_fields_lookup(std::string_view name) {
  const auto all = proto_fields_all();
  auto it = std::lower_bound(all.begin(), all.end(), name,
                             [](const ProtoMessageLayout& m, std::string_view n) { return m.name < n; });
  // The search stops at the first name not less than the wanted one, maybe another.
  if (it == all.end() || it->name != name) return std::nullopt;
  if (!it->has_layout) return ProtoFieldTable(Err("no layout"));
  return ProtoFieldTable(it->rows);
}

}  // namespace qm::reader

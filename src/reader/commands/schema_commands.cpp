#include "reader/commands/schema_commands.h"

#include <algorithm>

#include "util/text.h"

namespace qm::reader {

std::vector<SchemaFieldPair> schema_dump_command(const ReaderState& reader, std::string_view class_name) {
  std::vector<SchemaFieldPair> out;
  auto it = reader.schema().class_fields.find(class_name);
  if (it == reader.schema().class_fields.end()) return out;
  out.reserve(it->second.size());
  for (const auto& [name, offset] : it->second) out.emplace_back(name, static_cast<std::uint32_t>(offset));
  // The map has no order of its own; names break ties so a reply never
  // changes between calls.
  std::sort(out.begin(), out.end(), [](const SchemaFieldPair& a, const SchemaFieldPair& b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  return out;
}

Json schema_field_pairs_json(const std::vector<SchemaFieldPair>& fields) {
  Json out = Json::array();
  for (const auto& [name, offset] : fields) out.push_back(Json::array({name, offset}));
  return out;
}

void schema_class_search_next(std::string_view class_name, std::string_view lowered_query,
                              std::vector<std::string>& kept) {
  if (lowered_query.empty() || to_lower_ascii(class_name).find(lowered_query) != std::string::npos)
    kept.emplace_back(class_name);
}

std::vector<std::string> schema_find_classes(const SchemaIndex& index, std::string_view substr) {
  const std::string query = to_lower_ascii(substr);
  std::vector<std::string> kept;
  for (const auto& entry : index.class_fields) schema_class_search_next(entry.first, query, kept);
  std::sort(kept.begin(), kept.end());
  if (kept.size() > kClassSearchLimit) kept.resize(kClassSearchLimit);
  return kept;
}

}  // namespace qm::reader

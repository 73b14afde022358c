#include "reader/commands/schema_commands.h"

#include <algorithm>

#include "util/text.h"

namespace qm::reader {
namespace {

// A pair of two types is a list to the interface, which reads its values
// as values of any type. Only ever written.
class FieldPairCodec final : public record::Codec {
 public:
  std::string_view expected() const override { return "a [name, offset] pair"; }
  void write(TextSink& out, const void* value, record::Layout) const override {
    const auto& field = *static_cast<const SchemaFieldPair*>(value);
    out.chr('[');
    append_json_string(out, field.name);
    out.chr(',');
    append_json_integer(out, field.offset);
    out.chr(']');
  }
  record::Shape shape() const override { return {record::Shape::Kind::list, {}, &record::json_codec()}; }
};

}  // namespace

const record::Codec& codec_for(record::Tag<SchemaFieldPair>) {
  static const FieldPairCodec codec;
  return codec;
}

std::vector<SchemaFieldPair> schema_dump_command(const SchemaIndex& index, std::string_view class_name) {
  std::vector<SchemaFieldPair> out;
  auto it = index.class_fields.find(class_name);
  if (it == index.class_fields.end()) return out;
  out.reserve(it->second.size());
  for (const auto& [name, offset] : it->second) out.push_back({name, static_cast<std::uint32_t>(offset)});
  // The map has no order of its own; names break ties so a reply never
  // changes between calls.
  std::sort(out.begin(), out.end(), [](const SchemaFieldPair& a, const SchemaFieldPair& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.name < b.name;
  });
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

#pragma once
// The hits of the schema search and the orders of its three groups: class
// names, field names and field type names that contain the query.
#include <cstdint>
#include <string>
#include <vector>

namespace qm::reader {

struct SchemaSearchHit {
  std::string kind;  // "class" or "field"
  std::string class_name;
  std::string field;      // empty for a class hit
  std::string type_name;  // empty for a class hit
  std::uint32_t offset = 0;
  bool operator==(const SchemaSearchHit&) const = default;
};

// Class hits: shorter class names first, then by bytes.
void schema_search_sort(std::vector<SchemaSearchHit>& hits);
// Field-name hits: shorter field names first, then by class name bytes.
void schema_search_sort_by_field_length(std::vector<SchemaSearchHit>& hits);
// Type-name hits: by class name, then field name, bytes.
void schema_search_sort_by_name(std::vector<SchemaSearchHit>& hits);

}  // namespace qm::reader

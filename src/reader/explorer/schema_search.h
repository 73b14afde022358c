#pragma once
// The hits of the schema search and the orders of its three groups: class
// names, field names and field type names that contain the query. The
// orders take any hit with the members of SchemaSearchHit, so a search can
// sort views of its cache and copy only the rows it keeps.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "util/record_table.h"

namespace qm::reader {

struct SchemaSearchHit {
  std::string kind;  // "class" or "field"
  std::string class_name;
  std::string field;      // empty for a class hit
  std::string type_name;  // empty for a class hit
  std::uint32_t offset = 0;
  bool operator==(const SchemaSearchHit&) const = default;
};
// As search_schema answers it: kind, class, field, offset, type_name.
const record::Codec& codec_for(record::Tag<SchemaSearchHit>);

// Equal keys keep the order the search found them in.

// Class hits: shorter class names first, then by bytes.
template <typename Hit>
void schema_search_sort(std::vector<Hit>& hits) {
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return std::make_tuple(a.class_name.size(), std::string_view(a.class_name)) <
           std::make_tuple(b.class_name.size(), std::string_view(b.class_name));
  });
}

// Field-name hits: shorter field names first, then by class name bytes.
template <typename Hit>
void schema_search_sort_by_field_length(std::vector<Hit>& hits) {
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return std::make_tuple(a.field.size(), std::string_view(a.class_name)) <
           std::make_tuple(b.field.size(), std::string_view(b.class_name));
  });
}

// Type-name hits: by class name, then field name, bytes.
template <typename Hit>
void schema_search_sort_by_name(std::vector<Hit>& hits) {
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    return std::make_tuple(std::string_view(a.class_name), std::string_view(a.field)) <
           std::make_tuple(std::string_view(b.class_name), std::string_view(b.field));
  });
}

}  // namespace qm::reader

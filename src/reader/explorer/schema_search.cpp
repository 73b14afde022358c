#include "reader/explorer/schema_search.h"

#include <algorithm>
#include <tuple>

namespace qm::reader {

// Equal keys keep the order the search found them in.
void schema_search_sort(std::vector<SchemaSearchHit>& hits) {
  std::stable_sort(hits.begin(), hits.end(), [](const SchemaSearchHit& a, const SchemaSearchHit& b) {
    return std::make_tuple(a.class_name.size(), std::string_view(a.class_name)) <
           std::make_tuple(b.class_name.size(), std::string_view(b.class_name));
  });
}

void schema_search_sort_by_field_length(std::vector<SchemaSearchHit>& hits) {
  std::stable_sort(hits.begin(), hits.end(), [](const SchemaSearchHit& a, const SchemaSearchHit& b) {
    return std::make_tuple(a.field.size(), std::string_view(a.class_name)) <
           std::make_tuple(b.field.size(), std::string_view(b.class_name));
  });
}

void schema_search_sort_by_name(std::vector<SchemaSearchHit>& hits) {
  std::stable_sort(hits.begin(), hits.end(), [](const SchemaSearchHit& a, const SchemaSearchHit& b) {
    return std::make_tuple(std::string_view(a.class_name), std::string_view(a.field)) <
           std::make_tuple(std::string_view(b.class_name), std::string_view(b.field));
  });
}

}  // namespace qm::reader

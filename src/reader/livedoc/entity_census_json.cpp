/*
 * Writes the census through its record codec, passing an expected size of 256 bytes plus 64 per
 * class: ten classes give 896.
 */
#include "reader/livedoc/entity_census_json.h"

#include "reader/livedoc/live_records.h"

namespace qm::livedoc {

Result<void> entity_census_json(const reader::LiveCensus& census, std::string& out) {
  const std::size_t expected = 256 + 64 * census.class_breakdown.size();
  return append_document(out, "walk report", expected,
                         [&](TextSink& o) { record::write(o, census, record::Layout::interface); });
}

}  // namespace qm::livedoc

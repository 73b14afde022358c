/*
 * Describes the fields of a Catalog record and reads catalog text through that description within
 * kCatalogReadLimits.
 */
#include "buildlab/catalog/catalog.h"

#include "util/record_table.h"

namespace qm::buildlab {

const record::Codec& codec_for(record::Tag<Catalog>) {
  // Built on the first call and shared afterwards. The order of the fields matters as well as
  // their names, because a record written as an array is matched by position.
  static const record::RecordCodec codec("Catalog", {
                                                        record::defaulted<&Catalog::build_id>("build_id"),
                                                        record::defaulted<&Catalog::items>("items"),
                                                        record::defaulted<&Catalog::heroes>("heroes"),
                                                    });
  return codec;
}

Result<Catalog> catalog_parse(std::string_view text) {
  return record::read<Catalog>(record::JsonText{text}, kCatalogReadLimits);
}

}  // namespace qm::buildlab

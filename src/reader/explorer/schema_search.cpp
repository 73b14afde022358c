/*
 * Gives schema search hits their record form: one table lists each member as required under a
 * fixed name, and class_name is named class there.
 */
#include "reader/explorer/schema_search.h"

namespace qm::reader {

const record::Codec& codec_for(record::Tag<SchemaSearchHit>) {
  // Built once, on the first call, so the reference returned stays valid afterwards.
  static const record::RecordCodec codec("SchemaSearchHit",
                                         {record::required<&SchemaSearchHit::kind>("kind"),
                                          record::required<&SchemaSearchHit::class_name>("class"),
                                          record::required<&SchemaSearchHit::field>("field"),
                                          record::required<&SchemaSearchHit::offset>("offset"),
                                          record::required<&SchemaSearchHit::type_name>("type_name")});
  return codec;
}

}  // namespace qm::reader

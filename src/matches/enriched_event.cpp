/*
 * Supplies the codecs for the two events and for the Enrichment value one of them carries, chosen
 * by overload on the tag type. Each codec is a function-local static, built on the first call and
 * shared by later ones, so the returned reference stays good after the function returns.
 */
#include "matches/enriched_event.h"

#include "util/record_table.h"

namespace qm::matches {

const record::Codec& codec_for(record::Tag<Enrichment>) {
  static const record::EnumTable<Enrichment> codec(
      "Enrichment", {{"salts", Enrichment::salts}, {"paths", Enrichment::paths}, {"bans", Enrichment::bans}});
  return codec;
}

const record::Codec& codec_for(record::Tag<MatchEnriched>) {
  // Both fields are declared required and the positional form is switched off.
  static const record::RecordCodec codec("MatchEnriched",
                                         {
                                             record::required<&MatchEnriched::match_id>("match_id"),
                                             record::required<&MatchEnriched::what>("what"),
                                         },
                                         {.positional = false});
  return codec;
}

const record::Codec& codec_for(record::Tag<MatchMetadataCached>) {
  static const record::RecordCodec codec("MatchMetadataCached",
                                         {record::required<&MatchMetadataCached::match_id>("match_id")},
                                         {.positional = false});
  return codec;
}

}  // namespace qm::matches

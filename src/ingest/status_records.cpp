/*
 * Describes the two ingest statuses to the record codec as tables that pair a member with its JSON
 * key. Calling `codec_for` with a status type's tag picks its table by overload, and generic
 * record code can then work from it without knowing the struct. The keys equal those that the
 * hand-built objects in status_json.cpp use, so a key renamed in one place has to be renamed in
 * the other to keep the two forms alike.
 */
#include "ingest/check_status.h"
#include "ingest/sync_status.h"
#include "util/record_table.h"

namespace qm::ingest {

const record::Codec& codec_for(record::Tag<IngestSyncStatus>) {
  using S = IngestSyncStatus;
  // Built on the first call and kept for the program's life, so the returned reference stays
  // valid; the language makes concurrent first calls wait for one construction. With
  // `Absent::null` an empty `error` is written as null instead of its key being left out.
  static const record::RecordCodec codec("IngestSyncStatus",
                                         {
                                             record::required<&S::account_id>("accountId"),
                                             record::required<&S::total>("total"),
                                             record::required<&S::added>("added"),
                                             record::required<&S::synced_at>("syncedAt"),
                                             record::required<&S::ok>("ok"),
                                             record::required<&S::error>("error"),
                                             record::required<&S::running>("running"),
                                             record::required<&S::community_total>("communityTotal"),
                                             record::required<&S::community_ok>("communityOk"),
                                         },
                                         {.absent = record::Absent::null});
  return codec;
}

const record::Codec& codec_for(record::Tag<IngestCheckStatus>) {
  using S = IngestCheckStatus;
  // This table passes no options, so the codec's defaults hold, and a member added to the struct
  // needs its own line here to be part of the record.
  static const record::RecordCodec codec("IngestCheckStatus", {
                                                                  record::required<&S::account_id>("accountId"),
                                                                  record::required<&S::running>("running"),
                                                                  record::required<&S::cancelled>("cancelled"),
                                                                  record::required<&S::total>("total"),
                                                                  record::required<&S::done>("done"),
                                                                  record::required<&S::found>("found"),
                                                                  record::required<&S::ingested>("ingested"),
                                                                  record::required<&S::needs_action>("needsAction"),
                                                                  record::required<&S::failed>("failed"),
                                                                  record::required<&S::started_at>("startedAt"),
                                                                  record::required<&S::finished_at>("finishedAt"),
                                                              });
  return codec;
}

}  // namespace qm::ingest

#include "matches/enrichment_events.h"

#include <optional>
#include <string>

#include "matches/availability.h"
#include "matches/setters.h"
#include "matches/uploads.h"
#include "store/app_store.h"
#include "util/record_table.h"
#include "util/worker_pool.h"

namespace qm::matches {
namespace {

std::optional<std::string> text_unless_zero(std::uint32_t value) {
  if (value == 0) return std::nullopt;
  return std::to_string(value);
}

std::optional<std::int64_t> number_unless_zero(std::uint32_t value) {
  if (value == 0) return std::nullopt;
  return value;
}

}  // namespace

const record::Codec& codec_for(record::Tag<Enrichment>) {
  static const record::EnumTable<Enrichment> codec(
      "Enrichment", {{"salts", Enrichment::salts}, {"paths", Enrichment::paths}, {"bans", Enrichment::bans}});
  return codec;
}

const record::Codec& codec_for(record::Tag<MatchEnriched>) {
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

void match_enriched_emit(const shell::AppHandle& app, std::uint64_t match_id, Enrichment what) {
  app.emit(kMatchEnrichedEvent, MatchEnriched{std::to_string(match_id), what});
  match_record_sync_completeness(app, match_id);
  if (what == Enrichment::bans) match_details_upload_spawn(app, match_id);
}

void match_details_followup(const shell::AppHandle& app, std::uint64_t match_id, const MatchSalts& salts) {
  if (salts.present != 1 || salts.cluster == 0 || match_id == 0) return;
  auto store = app.state<store::AppStore>();
  if (!store) return;
  const SaltsUpdate update{std::to_string(salts.cluster), text_unless_zero(salts.metadata_salt),
                           text_unless_zero(salts.replay_salt), number_unless_zero(salts.valid_through),
                           number_unless_zero(salts.processing_through)};
  (void)match_record_merge_salts(*store, std::to_string(match_id), update);
  match_details_upload_spawn(app, match_id);
}

void match_details_upload_spawn(const shell::AppHandle& app, std::uint64_t match_id) {
  pool_post([app, match_id] { (void)match_details_upload(app, match_id); });
}

}  // namespace qm::matches

#include "ingest/ingest_match.h"

#include <memory>

#include "diag/log.h"
#include "ingest/match_id_text.h"
#include "matches/avail_poll.h"
#include "matches/enrich.h"
#include "matches/match_data_service.h"
#include "matches/metadata_ingest.h"
#include "matches/record_store.h"
#include "matches/salts_submit.h"
#include "matches/stages.h"
#include "matches/postmatch_inflight.h"
#include "reader/core/game_target.h"
#include "reader/core/reader_scans.h"
#include "reader/metadata/cached_metadata.h"
#include "reader/postmatch/capture_from_game.h"
#include "reader/reader.h"
#include "reader/scan_jobs/salts_resolve.h"
#include "store/app_store.h"
#include "util/record_table.h"

namespace qm::ingest {
namespace {

// The ingest button is a command of the interface; its lines sit with the
// other commands'.
constexpr std::string_view kCommandsTarget = QM_TARGET("commands");

using Status = IngestMatchStatus;

IngestMatchReply status_reply(Status status) { return IngestMatchReply{status}; }

bool has_match_info(const Json& metadata) { return metadata.is_object() && metadata.contains("match_info"); }

// Hands a full metadata document to the backend.
IngestMatchReply ingest_metadata(const IngestMatchJob& job, const IngestMatchSources& sources, const Json& metadata) {
  const bool available = sources.metadata_ingest(job.work, job.match_id, metadata);
  return status_reply(available ? Status::available : Status::ingesting);
}

std::optional<IngestMatchReply> from_memory(const IngestMatchJob& job, const IngestMatchSources& sources) {
  if (!job.attached || !job.capture_allowed || sources.postmatch_inflight_any()) return std::nullopt;
  Json captured = sources.capture(job.pid, job.client_base, job.match_id);
  if (!has_match_info(captured)) {
    const Json* error = captured.is_object() && captured.contains("error") ? &captured["error"] : nullptr;
    log::debug(kCommandsTarget, "match {}: not resident for on-demand capture: {}", job.match_id,
               error && error->is_string() ? error->get<std::string>() : std::string("no match_info"));
    return std::nullopt;
  }
  log::info(kCommandsTarget, "match {}: captured from memory on demand (ingest button)", job.match_id);
  sources.enrich(job.work, job.match_id, captured);
  return ingest_metadata(job, sources, captured);
}

std::optional<IngestMatchReply> from_salts(const IngestMatchJob& job, const IngestMatchSources& sources) {
  if (!job.attached) return std::nullopt;
  auto salts = sources.salts_scan(job.pid, job.client_base, job.match_id);
  if (!salts || salts->cluster == 0 || salts->metadata_salt == 0) return std::nullopt;
  sources.salts_submit(job.work, job.match_id, salts->cluster, salts->metadata_salt);
  sources.avail_poll_spawn(job.work, job.match_id);
  return status_reply(Status::ingesting);
}

// The record's status when it is a text; nothing for anything else.
std::optional<std::string> record_status(store::AppStore* store, std::string_view match_id_text) {
  if (!store) return std::nullopt;
  auto record = matches::match_record_load(*store, match_id_text);
  if (!record || !record->is_object()) return std::nullopt;
  auto status = record->find("status");
  if (status == record->end() || !status->is_string()) return std::nullopt;
  return status->get<std::string>();
}

IngestMatchJob job_from_reader(const matches::MatchWork& work, reader::GameReader& reader, MatchId match_id) {
  IngestMatchJob job{work};
  job.match_id = match_id;
  const auto game = reader::attached_game_get(reader);
  if (game) {
    job.attached = true;
    job.pid = game->target.pid;
    job.client_base = game->target.client_base;
  }
  job.capture_allowed = game && game->roster && !reader::roster_shows_match_in_progress(game->roster.get());
  return job;
}

}  // namespace

const record::Codec& codec_for(record::Tag<IngestMatchStatus>) {
  static const record::EnumTable<Status> codec("IngestMatchStatus", {
                                                                        {"available", Status::available},
                                                                        {"ingesting", Status::ingesting},
                                                                        {"needs_history_open", Status::needs_history_open},
                                                                        {"unknown_match", Status::unknown_match},
                                                                    });
  return codec;
}

const record::Codec& codec_for(record::Tag<IngestMatchArgs>) {
  static const record::RecordCodec codec("IngestMatchArgs", {record::required<&IngestMatchArgs::match_id>("matchId")});
  return codec;
}

const record::Codec& codec_for(record::Tag<IngestMatchReply>) {
  static const record::RecordCodec codec("IngestMatchReply", {record::required<&IngestMatchReply::status>("status")});
  return codec;
}

IngestMatchSources ingest_match_sources_real(std::shared_ptr<reader::ScanMemory> scans) {
  IngestMatchSources sources;
  sources.cached_metadata = [scans](MatchId id) { return reader::cached_metadata_json(*scans, id); };
  sources.capture = reader::metadata_capture_over(scans);
  sources.enrich = matches::match_record_enrich_from_metadata;
  sources.metadata_ingest = matches::match_metadata_ingest;
  sources.public_fetch = matches::public_match_metadata_fetch;
  sources.avail_poll_spawn = matches::match_avail_poll_spawn;
  sources.salts_scan = [scans](std::uint32_t pid, std::uint64_t client_base, MatchId id) {
    return reader::salts_resolve_scan(*scans, pid, client_base, id);
  };
  sources.salts_submit = matches::match_salts_submit_public;
  sources.mark_stage = matches::match_record_mark_stage;
  sources.postmatch_inflight_any = matches::postmatch_inflight_any;
  return sources;
}

IngestMatchReply ingest_match_worker(const IngestMatchJob& job, const IngestMatchSources& sources) {
  if (Json cached = sources.cached_metadata(job.match_id); has_match_info(cached))
    return ingest_metadata(job, sources, cached);
  if (auto reply = from_memory(job, sources)) return *reply;
  if (auto fetched = sources.public_fetch(job.match_id)) {
    if (sources.metadata_ingest(job.work, job.match_id, *fetched)) return status_reply(Status::available);
    sources.avail_poll_spawn(job.work, job.match_id);
    return status_reply(Status::ingesting);
  }
  if (auto reply = from_salts(job, sources)) return *reply;
  sources.mark_stage(job.work, job.match_id, "needsHistoryOpen");
  return status_reply(Status::needs_history_open);
}

Result<IngestMatchReply> ingest_match_run(IngestShared& shared, reader::GameReader& reader,
                                          std::string_view match_id_text) {
  const MatchId match_id = TRY(match_id_from_text(match_id_text));
  // The column is text: only the id as the tracker stored it finds the row.
  const auto status = record_status(shared.work.store(), match_id_text);
  if (!status) return status_reply(Status::unknown_match);
  if (*status == "available") return status_reply(Status::available);
  const IngestMatchJob job = job_from_reader(shared.work.matches, reader, match_id);
  // Already on the blocking pool: the job runs here, and what it throws
  // reaches the dispatcher, which rejects the call as failed unexpectedly.
  if (const auto& scripted = shared.work.match_sources) return ingest_match_worker(job, *scripted);
  return ingest_match_worker(job, ingest_match_sources_real(reader.scan_memory()));
}

}  // namespace qm::ingest

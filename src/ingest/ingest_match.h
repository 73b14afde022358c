#pragma once
// The ingest of one tracked match, as the ingestion page's button and the
// retry run it: the status reply of `ingest_match`, or a rejection text.
//
// The match's sources are tried in a fixed order, cheapest and surest
// first, and the first that answers ends the ingest: the metadata cache,
// a capture from the game's memory (never while a match is played or
// post-game work runs, since a full memory scan would stall the game),
// the public match-data service, then the match's salts read from memory
// and handed to that service. When none has the match, its record asks the
// player to open it in the game's own match history.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ingest/ingest_shared.h"
#include "matches/match_work.h"
#include "reader/reader.h"
#include "reader/core/reader_scans.h"
#include "reader/scan_jobs/salts_resolve.h"
#include "util/json.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace qm::ingest {

// Where the ingest looks for a match and what it hands the match on to.
// Real by default; a test gives the ingest state a table of its own.
struct IngestMatchSources {
  std::function<Json(MatchId)> cached_metadata;
  std::function<Json(std::uint32_t pid, std::uint64_t client_base, MatchId)> capture;
  std::function<void(const matches::MatchWork&, MatchId, const Json& metadata)> enrich;
  // True only when the backend reports the match available at once.
  std::function<bool(const matches::MatchWork&, MatchId, const Json& metadata)> metadata_ingest;
  std::function<std::optional<Json>(MatchId)> public_fetch;
  std::function<void(const matches::MatchWork&, MatchId)> avail_poll_spawn;
  std::function<std::optional<reader::ResolvedSalts>(std::uint32_t pid, std::uint64_t client_base, MatchId)> salts_scan;
  std::function<void(const matches::MatchWork&, MatchId, std::uint32_t cluster, std::uint64_t metadata_salt)>
      salts_submit;
  std::function<void(const matches::MatchWork&, MatchId, std::string_view flag)> mark_stage;
  std::function<bool()> postmatch_inflight_any;
};

// The real sources; those that read the game share what `scans` knows.
IngestMatchSources ingest_match_sources_real(std::shared_ptr<reader::ScanMemory> scans);

// Where the match stands once the ingest has done what it could.
enum class IngestMatchStatus { available, ingesting, needs_history_open, unknown_match };

// {"status"}: the reply of `ingest_match` and `ingest_retry`.
struct IngestMatchReply {
  IngestMatchStatus status = IngestMatchStatus::ingesting;
  friend bool operator==(const IngestMatchReply&, const IngestMatchReply&) = default;
};

const record::Codec& codec_for(record::Tag<IngestMatchStatus>);
const record::Codec& codec_for(record::Tag<IngestMatchReply>);

// The arguments of `ingest_match` and `ingest_retry`: the match id as the
// page has it, decimal text.
struct IngestMatchArgs {
  std::string match_id;
};

const record::Codec& codec_for(record::Tag<IngestMatchArgs>);

// What the job works with: the work on matches it is given, and what it
// copied from the reader before it starts.
struct IngestMatchJob {
  matches::MatchWork work;
  bool attached = false;
  std::uint32_t pid = 0;
  std::uint64_t client_base = 0;
  MatchId match_id = 0;
  // Attached, a roster read seen, and no match being played.
  bool capture_allowed = false;
};

// Available, ingesting or needs_history_open.
// Blocking: memory scans, the cache and requests.
IngestMatchReply ingest_match_worker(const IngestMatchJob& job, const IngestMatchSources& sources);

// Blocking; run it on the blocking pool. Takes the reader lock only to copy
// what the ingest needs. The sources are the ingest state's when it has
// some, else the real ones.
Result<IngestMatchReply> ingest_match_run(IngestShared& shared, reader::GameReader& reader,
                                          std::string_view match_id_text);

}  // namespace qm::ingest

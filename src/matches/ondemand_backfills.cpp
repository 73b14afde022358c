// backfill_match_bans, backfill_match_paths and cache_match_metadata. The
// match id is used as the parsed number from here on, so "0123" and "+123"
// name match 123 and find its cache files.
#include <cstdint>
#include <string>

#include "matches/match_work_from_handle.h"
#include "matches/ondemand_commands.h"
#include "reader/core/game_target.h"
#include "reader/reader.h"
#include "util/decimal.h"
#include "util/record_table.h"

namespace qm::matches {
namespace {

using commands::CommandContext;
using commands::Declared;
using commands::Mode;

struct MatchIdArgs {
  std::string match_id;
};

const record::Codec& codec_for(record::Tag<MatchIdArgs>) {
  static const record::RecordCodec codec("OndemandMatchArgs", {record::required<&MatchIdArgs::match_id>("matchId")});
  return codec;
}

// Whether the replay service gave the match's paths.
struct BackfillPathsReply {
  bool backfilled = false;
};

const record::Codec& codec_for(record::Tag<BackfillPathsReply>) {
  static const record::RecordCodec codec("BackfillPathsReply",
                                         {record::required<&BackfillPathsReply::backfilled>("backfilled")});
  return codec;
}

Result<std::uint64_t> parsed_match_id(const MatchIdArgs& args) {
  const auto match_id = parse_unsigned_decimal(args.match_id);
  if (!match_id) return Err("invalid match_id: " + args.match_id);
  return *match_id;
}

bool attempted(const Json& document) {
  const Json* flag = json_member(document, "attempted");
  return flag && flag->is_boolean() && flag->get<bool>();
}

}  // namespace

void declare_backfill_commands(commands::Subsystem& ondemand, const SharedJobs& jobs) {
  // The replay job's own document, whatever it found.
  ondemand.command({"backfill_match_bans", Declared::Async, Mode::Network},
                   [jobs](CommandContext& c, const MatchIdArgs& args) -> Result<Json> {
                     const std::uint64_t match_id = TRY(parsed_match_id(args));
                     Json document = jobs->bans_backfill(match_id);
                     // A replay read to its end (bans or none) completes the
                     // match's record and is worth one details upload;
                     // anything short of that changes nothing.
                     if (attempted(document)) {
                       jobs->sync_completeness(match_work(c.app()), match_id);
                       jobs->details_upload_spawn(match_work(c.app()), match_id);
                     }
                     return document;
                   });

  ondemand.command({"backfill_match_paths", Declared::Async, Mode::Network},
                   [jobs](CommandContext& c, const MatchIdArgs& args) -> Result<BackfillPathsReply> {
                     const std::uint64_t match_id = TRY(parsed_match_id(args));
                     const bool backfilled = jobs->paths_backfill(match_id);
                     if (backfilled) jobs->sync_completeness(match_work(c.app()), match_id);
                     return BackfillPathsReply{backfilled};
                   });

  // The metadata document as the cache or the capture wrote it.
  ondemand.command({"cache_match_metadata", Declared::Async, Mode::Async},
                   [jobs](CommandContext&, const MatchIdArgs& args, reader::GameReader& reader) -> Result<Json> {
                     const std::uint64_t match_id = TRY(parsed_match_id(args));
                     Json cached = jobs->cached_metadata(*reader.scan_memory(), match_id);
                     if (!cached.is_null()) return cached;
                     // Unlike the ingest, a capture asked for here runs whatever
                     // the game is doing: the user opened the match's scoreboard
                     // for it.
                     const auto target = reader::game_target_get(reader);
                     if (!target) return Json{{"error", "not attached and not cached"}};
                     return jobs->metadata_capture(reader.scan_memory(), target->pid, target->client_base, match_id);
                   });
}

}  // namespace qm::matches

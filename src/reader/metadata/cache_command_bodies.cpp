/*
 * Adds the metadata-cache commands to the command table. Each handler passes straight on to a
 * function of cache_commands.h and keeps no state; only the bundle command takes arguments,
 * decoded through the codec defined here.
 */
#include "reader/metadata/cache_command_bodies.h"

#include <string>

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "reader/metadata/cache_commands.h"

namespace qm::reader {
namespace {

struct MatchBundleArgs {
  std::string match_id;
};
// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. The member is called "matchId" on the wire.
const record::Codec& codec_for(record::Tag<MatchBundleArgs>) {
  static const record::RecordCodec codec("MatchBundleArgs", {record::required<&MatchBundleArgs::match_id>("matchId")});
  return codec;
}

}  // namespace

// The index and the account document answer the files as they were stored,
// whatever their members: they stay trees.
void register_metadata_cache_commands(commands::CommandTable& table) {
  using commands::CommandContext, commands::Declared, commands::Mode, commands::NoArgs;
  commands::Subsystem cache(table, commands::owners::kGameReader);
  // The explicit return type wraps the plain Json in a Result; get_match_bundle already returns
  // one.
  cache.command({"cache_match_list", Declared::Sync, Mode::Blocking},
                [](CommandContext&, NoArgs) -> Result<Json> { return cache_match_list(); });
  cache.command({"cache_shared_objects", Declared::Sync, Mode::Blocking},
                [](CommandContext&, NoArgs) -> Result<Json> { return cache_shared_objects(); });
  cache.command({"get_match_bundle", Declared::Sync, Mode::Blocking},
                [](CommandContext&, const MatchBundleArgs& args) { return get_match_bundle(args.match_id); });
}

}  // namespace qm::reader

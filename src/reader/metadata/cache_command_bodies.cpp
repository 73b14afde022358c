#include "reader/metadata/cache_command_bodies.h"

#include <string>

#include "reader/metadata/cache_commands.h"

namespace qm::reader {
namespace {

struct MatchBundleArgs {
  std::string match_id;
};
const record::Codec& codec_for(record::Tag<MatchBundleArgs>) {
  static const record::RecordCodec codec("MatchBundleArgs", {record::required<&MatchBundleArgs::match_id>("matchId")});
  return codec;
}

}  // namespace

// The index and the account document answer the files as they were stored,
// whatever their members: they stay trees.
void register_metadata_cache_commands(commands::CommandTable& table) {
  table.blocking("cache_match_list", [](commands::CommandContext&) -> Result<Json> { return cache_match_list(); });
  table.blocking("cache_shared_objects",
                 [](commands::CommandContext&) -> Result<Json> { return cache_shared_objects(); });
  table.blocking("get_match_bundle", [](commands::CommandContext&, const MatchBundleArgs& args) {
    return get_match_bundle(args.match_id);
  });
}

}  // namespace qm::reader

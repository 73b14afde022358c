#include "reader/metadata/cache_command_bodies.h"

#include <string>

#include "reader/metadata/cache_commands.h"

namespace qm::reader {

void register_metadata_cache_commands(commands::CommandTable& table) {
  table.blocking("cache_match_list", [](commands::CommandContext&) -> Result<Json> { return cache_match_list(); });
  table.blocking("cache_shared_objects",
                 [](commands::CommandContext&) -> Result<Json> { return cache_shared_objects(); });
  table.blocking("get_match_bundle", [](commands::CommandContext& c) -> Result<Json> {
    auto match_id = TRY(c.arg<std::string>("matchId"));
    return get_match_bundle(match_id);
  });
}

}  // namespace qm::reader

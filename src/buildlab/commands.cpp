#include "buildlab/commands.h"

#include "buildlab/catalog/catalog_cache.h"

namespace qm::buildlab {

void register_buildlab_commands(commands::CommandTable& table) {
  // The interface calls this right after storing a new catalog; the next use
  // of the build lab reads it.
  table.sync("buildlab_reload_catalog", [](commands::CommandContext& c) -> Result<Json> {
    auto state = TRY(c.state<BuildLabState>("bl"));
    buildlab_catalog_clear(*state);
    return nullptr;
  });
}

}  // namespace qm::buildlab

#include "livepush/commands.h"

#include "livepush/manager.h"

namespace qm::livepush {

void register_livepush_commands(commands::CommandTable& table) {
  table.sync("livepush_apply", [](commands::CommandContext& c, const commands::NoArgs&) -> Result<void> {
    livepush_apply(c.app());
    return Ok();
  });
}

}  // namespace qm::livepush

#include "livepush/commands.h"

#include "livepush/manager.h"
#include "store/app_store.h"

namespace qm::livepush {

void register_livepush_commands(commands::CommandTable& table) {
  // Without the live report there is nothing to withdraw; without the store
  // the feature reads as off.
  table.sync("livepush_apply", [](commands::CommandContext& c, const commands::NoArgs&) -> Result<void> {
    if (auto manager = c.app().state<LivePushManager>())
      livepush_apply(*manager, c.app().state<store::AppStore>().get());
    return Ok();
  });
}

}  // namespace qm::livepush

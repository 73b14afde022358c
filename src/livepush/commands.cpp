#include "livepush/commands.h"

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "livepush/manager.h"
#include "store/app_store.h"

namespace qm::livepush {

void register_livepush_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem backend(table, commands::owners::kBackendClient);
  // Without the live report there is nothing to withdraw; without the store
  // the feature reads as off.
  backend.command({"livepush_apply", Declared::Sync, Mode::Sync},
                  [](commands::CommandContext& c, const commands::NoArgs&) -> Result<void> {
                    if (auto manager = c.app().state<LivePushManager>())
                      livepush_apply(*manager, c.app().state<store::AppStore>().get());
                    return Ok();
                  });
}

}  // namespace qm::livepush

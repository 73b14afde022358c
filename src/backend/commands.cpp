#include "backend/commands.h"

#include "backend/auth/sign_in.h"
#include "backend/auth/validation.h"
#include "backend/bridge.h"

namespace qm::backend {

void register_backend_commands(commands::CommandTable& table) {
  register_bridge_commands(table);
  table.sync("auth_login", [](commands::CommandContext& c) -> Result<Json> { return TRY(auth_login(c.app())); });
  table.async("auth_status", [](commands::CommandContext& c) -> Result<Json> { return auth_status(c.app()); });
  table.sync("auth_logout", [](commands::CommandContext& c) -> Result<Json> {
    TRY(auth_logout(c.app()));
    return nullptr;
  });
}

}  // namespace qm::backend

#include "backend/commands.h"

#include "backend/auth/sign_in.h"
#include "backend/auth/validation.h"
#include "backend/bridge.h"

namespace qm::backend {
namespace {

void register_bridge_commands(commands::CommandTable& table) {
  table.network("http_get", [](commands::CommandContext& c) -> Result<Json> {
    return TRY(http_bridge_get(TRY(c.arg<std::string>("url"))));
  });
  table.network("http_post", [](commands::CommandContext& c) -> Result<Json> {
    auto url = TRY(c.arg<std::string>("url"));
    auto body = TRY(c.opt<Json>("body"));
    return TRY(http_bridge_post(url, body));
  });
  table.network("quillmarsh_get", [](commands::CommandContext& c) -> Result<Json> {
    return TRY(quillmarsh_bridge_get(TRY(c.arg<std::string>("path"))));
  });
  table.network("quillmarsh_post", [](commands::CommandContext& c) -> Result<Json> {
    auto path = TRY(c.arg<std::string>("path"));
    auto body = TRY(c.opt<Json>("body"));
    return TRY(quillmarsh_bridge_post(path, body));
  });
}

}  // namespace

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

#include "c4/commands.h"

#include <string>

#include "c4/manager.h"

namespace qm::c4 {
namespace {

using commands::CommandContext;

// An arm whose arguments `decode` turns into one command; it replies null.
template <typename Decode>
void arm(commands::CommandTable& table, const char* name, Decode decode) {
  table.sync(name, [decode](CommandContext& c) -> Result<Json> {
    auto manager = TRY(c.state<C4Manager>("mgr"));
    C4Command command = TRY(decode(c));
    (void)manager->command_tx.send(std::move(command));
    return nullptr;
  });
}

// An arm without arguments.
template <typename Command>
void bare_arm(commands::CommandTable& table, const char* name) {
  arm(table, name, [](CommandContext&) -> Result<C4Command> { return Command{}; });
}

}  // namespace

void register_c4_commands(commands::CommandTable& table) {
  table.sync("c4_get_state", [](CommandContext& c) -> Result<Json> {
    auto manager = TRY(c.state<C4Manager>("mgr"));
    return manager->ui_state->get();
  });
  arm(table, "c4_set_active", [](CommandContext& c) -> Result<C4Command> {
    return c4_set_active_message(TRY(c.arg<bool>("active")));
  });
  arm(table, "c4_create", [](CommandContext& c) -> Result<C4Command> {
    Create create;
    create.display_name = TRY(c.arg<std::string>("displayName"));
    create.hero_id = TRY(c.arg<std::int64_t>("heroId"));
    create.preferred_player = TRY(c.arg<std::int64_t>("preferredPlayer"));
    create.persistent = TRY(c.arg<bool>("persistent"));
    return create;
  });
  arm(table, "c4_join", [](CommandContext& c) -> Result<C4Command> {
    Join join;
    join.code = TRY(c.arg<std::string>("code"));
    join.display_name = TRY(c.arg<std::string>("displayName"));
    join.hero_id = TRY(c.arg<std::int64_t>("heroId"));
    return join;
  });
  arm(table, "c4_make_move", [](CommandContext& c) -> Result<C4Command> {
    return MakeMove{TRY(c.arg<std::int64_t>("column"))};
  });
  arm(table, "c4_update_hero", [](CommandContext& c) -> Result<C4Command> {
    return UpdateHero{TRY(c.arg<std::int64_t>("heroId"))};
  });
  bare_arm<RequestSwap>(table, "c4_request_swap");
  bare_arm<Rematch>(table, "c4_rematch");
  bare_arm<Leave>(table, "c4_leave");
  arm(table, "c4_queue_ranked", [](CommandContext& c) -> Result<C4Command> {
    QueueRanked queue;
    queue.display_name = TRY(c.arg<std::string>("displayName"));
    queue.hero_id = TRY(c.arg<std::int64_t>("heroId"));
    return queue;
  });
  bare_arm<CancelQueue>(table, "c4_cancel_queue");
  bare_arm<ClearRankedResult>(table, "c4_clear_ranked_result");
  bare_arm<RefreshActiveGames>(table, "c4_refresh_active_games");
  arm(table, "c4_rejoin", [](CommandContext& c) -> Result<C4Command> { return Rejoin{TRY(c.arg<std::string>("code"))}; });
  arm(table, "c4_abandon", [](CommandContext& c) -> Result<C4Command> { return Abandon{TRY(c.arg<std::string>("code"))}; });
}

}  // namespace qm::c4

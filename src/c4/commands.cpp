#include "c4/commands.h"

#include <string>
#include <type_traits>

#include "c4/manager.h"
#include "util/record_table.h"

namespace qm::c4 {

// The commands' arguments are the messages they send, key for key.
const record::Codec& codec_for(record::Tag<Create>) {
  static const record::RecordCodec codec("C4Create", {record::required<&Create::display_name>("displayName"),
                                                      record::required<&Create::hero_id>("heroId"),
                                                      record::required<&Create::preferred_player>("preferredPlayer"),
                                                      record::required<&Create::persistent>("persistent")});
  return codec;
}

const record::Codec& codec_for(record::Tag<Join>) {
  static const record::RecordCodec codec("C4Join", {record::required<&Join::code>("code"),
                                                    record::required<&Join::display_name>("displayName"),
                                                    record::required<&Join::hero_id>("heroId")});
  return codec;
}

const record::Codec& codec_for(record::Tag<MakeMove>) {
  static const record::RecordCodec codec("C4MakeMove", {record::required<&MakeMove::column>("column")});
  return codec;
}

const record::Codec& codec_for(record::Tag<UpdateHero>) {
  static const record::RecordCodec codec("C4UpdateHero", {record::required<&UpdateHero::hero_id>("heroId")});
  return codec;
}

const record::Codec& codec_for(record::Tag<QueueRanked>) {
  static const record::RecordCodec codec("C4QueueRanked", {record::required<&QueueRanked::display_name>("displayName"),
                                                           record::required<&QueueRanked::hero_id>("heroId")});
  return codec;
}

const record::Codec& codec_for(record::Tag<Rejoin>) {
  static const record::RecordCodec codec("C4Rejoin", {record::required<&Rejoin::code>("code")});
  return codec;
}

const record::Codec& codec_for(record::Tag<Abandon>) {
  static const record::RecordCodec codec("C4Abandon", {record::required<&Abandon::code>("code")});
  return codec;
}

namespace {

using commands::CommandContext;

// The connection's own message, shared with the party finder.
struct ActiveArg {
  bool active = false;
};

const record::Codec& codec_for(record::Tag<ActiveArg>) {
  static const record::RecordCodec codec("C4SetActive", {record::required<&ActiveArg::active>("active")});
  return codec;
}

// An arm that sends its decoded arguments (a message, or `Message{}` for a
// command without arguments) to the connection; it replies null.
template <typename Message>
void arm(commands::CommandTable& table, const char* name) {
  if constexpr (std::is_empty_v<Message>) {
    table.sync(name, [](CommandContext&, commands::NoArgs, C4Manager& manager) -> Result<void> {
      (void)manager.command_tx.send(C4Command{Message{}});
      return Ok();
    });
  } else {
    table.sync(name, [](CommandContext&, const Message& message, C4Manager& manager) -> Result<void> {
      (void)manager.command_tx.send(C4Command{message});
      return Ok();
    });
  }
}

}  // namespace

void register_c4_commands(commands::CommandTable& table) {
  // The game's document as the service last described it.
  table.sync("c4_get_state", [](CommandContext&, commands::NoArgs, C4Manager& manager) -> Result<Json> {
    return manager.ui_state->get();
  });
  table.sync("c4_set_active", [](CommandContext&, const ActiveArg& args, C4Manager& manager) -> Result<void> {
    (void)manager.command_tx.send(c4_set_active_message(args.active));
    return Ok();
  });
  arm<Create>(table, "c4_create");
  arm<Join>(table, "c4_join");
  arm<MakeMove>(table, "c4_make_move");
  arm<UpdateHero>(table, "c4_update_hero");
  arm<RequestSwap>(table, "c4_request_swap");
  arm<Rematch>(table, "c4_rematch");
  arm<Leave>(table, "c4_leave");
  arm<QueueRanked>(table, "c4_queue_ranked");
  arm<CancelQueue>(table, "c4_cancel_queue");
  arm<ClearRankedResult>(table, "c4_clear_ranked_result");
  arm<RefreshActiveGames>(table, "c4_refresh_active_games");
  arm<Rejoin>(table, "c4_rejoin");
  arm<Abandon>(table, "c4_abandon");
}

}  // namespace qm::c4

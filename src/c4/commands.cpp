/*
 * Connects the interface's commands to the board-game worker. A codec for each message with fields
 * decodes the arguments, and the handler puts the resulting message on the manager's command
 * channel and replies at once. State travels the other way: the event and c4_get_state carry the
 * document held by the manager, so a command's effect shows up there and not in its reply.
 * Registration runs once through the table it is given, and the handlers work on the managed
 * C4Manager.
 */
#include "c4/commands.h"

#include <string>
#include <type_traits>

#include "c4/manager.h"
#include "c4/state.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "util/record_table.h"

namespace qm::c4 {

// The commands' arguments are the messages they send, key for key.
const record::Codec& codec_for(record::Tag<Create>) {
  // The codec is a function-local static: it is built on the first call, and the returned
  // reference stays valid afterwards. The quoted keys are what callers must send, so renaming one
  // changes the command's interface.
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
  // Only the shape is described here; the column's range is not checked before the message is
  // sent.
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
  // Needed because the message itself is the shared ws type, which c4_set_active_message builds
  // from this flag.
  bool active = false;
};

const record::Codec& codec_for(record::Tag<ActiveArg>) {
  static const record::RecordCodec codec("C4SetActive", {record::required<&ActiveArg::active>("active")});
  return codec;
}

// An arm that sends its decoded arguments (a message, or `Message{}` for a
// command without arguments) to the connection; it replies null.
template <typename Message>
void arm(commands::Subsystem& game, std::string_view name) {
  // Messages without fields, such as Leave or Rematch, need no codec and are made on the spot.
  // Giving one a field moves it to the other branch, which then needs a codec_for of its own.
  if constexpr (std::is_empty_v<Message>) {
    game.command({name, commands::Declared::Sync, commands::Mode::Sync, {"mgr"}},
                 [](CommandContext&, commands::NoArgs, C4Manager& manager) -> Result<void> {
                   (void)manager.command_tx.send(C4Command{Message{}});
                   return Ok();
                 });
  } else {
    // The send result is discarded, so a null reply means that the arguments were decoded, not
    // that the worker acted on them.
    game.command({name, commands::Declared::Sync, commands::Mode::Sync, {"mgr"}},
                 [](CommandContext&, const Message& message, C4Manager& manager) -> Result<void> {
                   (void)manager.command_tx.send(C4Command{message});
                   return Ok();
                 });
  }
}

}  // namespace

void register_c4_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem game(table, commands::owners::kPartyFinder);
  game.event(kC4Event);
  // The game's document as the service last described it.
  game.command({"c4_get_state", Declared::Sync, Mode::Sync, {"mgr"}},
               [](CommandContext&, commands::NoArgs, C4Manager& manager) -> Result<C4Document> {
                 // Reads the last document without asking the worker, so a call right after
                 // another command may still return the state from before it.
                 return manager.ui_state->get();
               });
  game.command({"c4_set_active", Declared::Sync, Mode::Sync, {"mgr"}},
               [](CommandContext&, const ActiveArg& args, C4Manager& manager) -> Result<void> {
                 (void)manager.command_tx.send(c4_set_active_message(args.active));
                 return Ok();
               });
  // The template argument picks the message and the string names the command; nothing checks that
  // the two belong together. Rejoin and Abandon have the same shape, so swapping their names would
  // still compile.
  arm<Create>(game, "c4_create");
  arm<Join>(game, "c4_join");
  arm<MakeMove>(game, "c4_make_move");
  arm<UpdateHero>(game, "c4_update_hero");
  arm<RequestSwap>(game, "c4_request_swap");
  arm<Rematch>(game, "c4_rematch");
  arm<Leave>(game, "c4_leave");
  arm<QueueRanked>(game, "c4_queue_ranked");
  arm<CancelQueue>(game, "c4_cancel_queue");
  arm<ClearRankedResult>(game, "c4_clear_ranked_result");
  arm<RefreshActiveGames>(game, "c4_refresh_active_games");
  arm<Rejoin>(game, "c4_rejoin");
  arm<Abandon>(game, "c4_abandon");
}

}  // namespace qm::c4

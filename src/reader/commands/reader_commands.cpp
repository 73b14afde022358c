/*
 * Declares the reader's commands and shapes their replies. A command body reaches the game through
 * the reader's lock, either directly or through helpers that supply a ready reply when no game is
 * attached. The live snapshot and the walk are written to text here and sent as written, while
 * other replies are records turned out by their codecs. The party and lobby scan differs in that
 * it takes what it needs under the lock and then works without it. Host callbacks are optional, so
 * they are tested before each call.
 */
#include "reader/commands/reader_commands.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reader/livedoc/entity_census_json.h"
#include "reader/livedoc/live_records.h"
#include "reader/livedoc/live_snapshot_json.h"
#include "reader/reader.h"
#include "reader/core/reader_attach.h"
#include "reader/core/reader_status.h"
#include "reader/scan_jobs/party_lobby_scan.h"
#include "reader/live/roster_snapshot.h"
#include "reader/memory/reader_error.h"
#include "reader/commands/loadout_read.h"
#include "reader/commands/attached_body.h"
#include "reader/commands/match_ids.h"
#include "reader/commands/schema_commands.h"
#include "reader/commands/walk_proof.h"
#include "reader/roster/entity_roles.h"
#include "reader/roster/minimap.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "util/record_table.h"

namespace qm::reader {
namespace {

using commands::CommandContext;
using commands::Declared;
using commands::Mode;
using commands::Subsystem;

// The live documents go out as their writers wrote them.
template <typename Record>
Result<commands::WrittenAs<Record>> written_document(Result<void> written, std::string text) {
  // A failed write ends here with its error, so the text gathered up to then is not sent as a
  // reply.
  TRY(std::move(written));
  return commands::WrittenAs<Record>{std::move(text)};
}

struct DumpSchemaArgs {
  std::string class_name;
};
// The argument arrives under the key "class", which C++ reserves, hence the different member name.
const record::Codec& codec_for(record::Tag<DumpSchemaArgs>) {
  static const record::RecordCodec codec("DumpSchemaArgs", {record::required<&DumpSchemaArgs::class_name>("class")});
  return codec;
}

struct FindClassesArgs {
  std::string substr;
};
const record::Codec& codec_for(record::Tag<FindClassesArgs>) {
  static const record::RecordCodec codec("FindClassesArgs", {record::required<&FindClassesArgs::substr>("substr")});
  return codec;
}

struct LoadoutArgs {
  std::int32_t slot = 0;
};
const record::Codec& codec_for(record::Tag<LoadoutArgs>) {
  static const record::RecordCodec codec("LoadoutArgs", {record::required<&LoadoutArgs::slot>("slot")});
  return codec;
}

struct LiveDetailArgs {
  bool full = false;
};
const record::Codec& codec_for(record::Tag<LiveDetailArgs>) {
  static const record::RecordCodec codec("LiveDetailArgs", {record::required<&LiveDetailArgs::full>("full")});
  return codec;
}

// Drops the present attachment and attaches anew within one hold of the lock, so no tick can run
// between the two. The status returned is taken in the same hold and describes this attach.
Result<ReaderStatus> reconnect(GameReader& game_reader, const ReaderCommandHost& host, const shell::AppHandle& app) {
  return game_reader.with_reader([&](ReaderCore& reader) -> Result<ReaderStatus> {
    reader_detach(reader);
    auto attached = reader_attach(reader);
    // Must stay ahead of the error return below, or a failed attach would leave the gate with what
    // it was told last. It runs inside the lock, so a slow callback keeps other users of the
    // reader waiting.
    if (host.hotkey_gate) host.hotkey_gate(app, reader.pid().has_value(), reader.pid().value_or(0));
    if (!attached) return Err(reader_error_display(attached.error()));
    return reader_status_snapshot(reader);
  });
}

// The last tick's document; while a tick or an attach holds the reader,
// the one it published last rather than a wait.
Result<commands::WrittenAs<LiveSnapshot>> live_snapshot_reply(GameReader& reader, const ReaderCommandHost& host,
                                                              const shell::AppHandle& app) {
  // Three sources, tried in order: the kept snapshot if the lock is free, the published one if it
  // is not, and a wait for the lock as the last resort. The result is this call's own copy, which
  // lets the overlay below change it without touching the published document.
  LiveSnapshot snapshot = [&] {
    if (auto free = reader.try_with_reader(roster_snapshot_kept)) return std::move(*free);
    if (auto published = reader_published_snapshot(reader)) return *published;
    return reader.with_reader(roster_snapshot_kept);  // no tick has published a document yet
  }();
  // Has to come before the text is written, since the reply is made from the snapshot as the
  // overlay leaves it.
  if (host.live_overlay) host.live_overlay(app, snapshot);
  std::string text;
  text.reserve(128);
  auto written = livedoc::live_snapshot_json(snapshot, text);
  return written_document<LiveSnapshot>(std::move(written), std::move(text));
}

// Runs with the lock held by its caller, and the census is turned into text within that same hold.
// A failed walk and a failed write both reach the interface as errors.
Result<commands::WrittenAs<LiveCensus>> walk_now(ReaderCore& reader) {
  auto census = walk_proof(reader);
  if (!census) return Err(reader_error_display(census.error()));
  std::string text;
  text.reserve(128);
  auto written = livedoc::entity_census_json(*census, text);
  return written_document<LiveCensus>(std::move(written), std::move(text));
}

// The party and lobby scan when a game is there to scan, the last
// document it kept otherwise (none while detached: a reset forgets it).
std::optional<PartyLobbyDocument> party_lobby_document(GameReader& reader) {
  // What the scan needs once the lock is released. The shared pointer keeps the place for the
  // document alive even if the reader lets go of its game in the meantime.
  struct Scan {
    ReaderScanTarget target;
    std::shared_ptr<Locked<std::optional<PartyLobbyDocument>>> kept;
  };
  // The lock is held just long enough to copy these values. Scanning inside this call would hold
  // up ticks and other commands for as long as the scan lasts.
  const auto scan =
      reader.with_game([](Attached& game) { return Scan{reader_scan_target_locked(game), game.party_lobby}; });
  // Without a game there is no target, and the replies are then built from no document.
  if (!scan) return std::nullopt;
  return party_lobby_scan_job(*reader.scan_memory(), *scan->kept, scan->target.pid, scan->target.client_base,
                              scan->target.match_id);
}

// The reader's commands are listed under the dispatcher, whose own arms
// they were; each that reads the game runs on the blocking pool.
void declare_status_commands(Subsystem& reader, const ReaderCommandHost& host) {
  reader.command({"get_status", Declared::Inline, Mode::Blocking},
                 [](CommandContext&, commands::NoArgs, GameReader& reader) -> Result<ReaderStatus> {
                   return reader_status_current(reader);
                 });
  reader.command({"is_game_running", Declared::Inline, Mode::Blocking},
                 [](CommandContext&, commands::NoArgs, GameReader& reader) -> Result<bool> {
                   // Running means attached here: a game that has started but that the reader has
                   // not attached to answers false.
                   return reader_status_current(reader).attached;
                 });
  // The host is captured by value because the command outlives the registration call whose
  // parameter it came from. The same holds for get_live below.
  reader.command({"reconnect", Declared::Inline, Mode::Blocking},
                 [host](CommandContext& c, commands::NoArgs, GameReader& reader) {
                   return reconnect(reader, host, c.app());
                 });
  reader.command({"walk_now", Declared::Inline, Mode::Blocking},
                 [](CommandContext&, commands::NoArgs, GameReader& reader) { return reader.with_reader(walk_now); });
  reader.command({"get_live", Declared::Inline, Mode::Blocking},
                 [host](CommandContext& c, commands::NoArgs, GameReader& reader) {
                   return live_snapshot_reply(reader, host, c.app());
                 });
}

void declare_schema_commands(Subsystem& reader) {
  reader.command({"dump_schema", Declared::Inline, Mode::Blocking},
                 [](CommandContext&, const DumpSchemaArgs& args, GameReader& reader) {
                   // No reply for the detached case is passed here, so read_attached settles it,
                   // unlike in get_player_loadout below.
                   return read_attached(reader,
                                        [&](Attached& game) { return schema_dump_command(game.schema, args.class_name); });
                 });
  reader.command({"find_classes", Declared::Inline, Mode::Blocking},
                 [](CommandContext&, const FindClassesArgs& args, GameReader& reader) {
                   return read_attached(reader,
                                        [&](Attached& game) { return schema_find_classes(game.schema, args.substr); });
                 });
}

// The entities of the roles of `table`; without a game the entity walk's
// error for a game it cannot read.
auto roles_body(std::span<const EntityRole> table) {
  // Captures the span, not the entries, so the table behind it must live as long as the registered
  // command. The second argument is the reply while no game is attached: no entities and an error
  // text, which the interface receives as an ordinary reply.
  return attached_body(
      [table](Attached& game) {
        return entity_roles_read(game.process.get(), game.entity_class_names, game.entity_system, game.schema,
                                 table);
      },
      RoleEntities{.error = std::string(kNotAttachedText)});
}

void declare_live_view_commands(Subsystem& reader) {
  reader.command({"get_player_loadout", Declared::Sync, Mode::Blocking},
                 [](CommandContext&, const LoadoutArgs& args, GameReader& reader) {
                   // The detached reply is built before it is known whether it will be needed, and
                   // it carries the slot that was asked for.
                   return read_attached(
                       reader, [&](Attached& game) { return player_loadout_read(game, args.slot); },
                       player_loadout_not_attached(args.slot));
                 });
  // Objectives and creeps share one body and differ in the table of roles alone; another group of
  // entities needs just another table.
  reader.command({"get_objectives", Declared::Sync, Mode::Blocking}, roles_body(OBJECTIVE_CLASSES));
  reader.command({"get_creeps", Declared::Sync, Mode::Blocking}, roles_body(CREEP_CLASSES));
  reader.command({"get_minimap", Declared::Sync, Mode::Blocking},
                 attached_body(
                     [](Attached& game) {
                       return minimap_read(game.process.get(), game.entity_class_names, game.entity_system,
                                           game.schema);
                     },
                     MinimapPoints{.error = std::string(kNotAttachedText)}));
  // The switch is the process's, not a managed object's: the command takes
  // no state, and the reader that keeps it is looked up once the argument
  // is read.
  reader.command({"live_detail_set", Declared::Sync, Mode::Sync},
                 [](CommandContext& c, const LiveDetailArgs& args) -> Result<void> {
                   // If the state cannot be found, the command ends here with that error and the
                   // switch stays as it was.
                   auto reader = TRY(c.state<GameReader>("state"));
                   reader->live_detail_set(args.full);
                   return Ok();
                 });
}

void declare_match_commands(Subsystem& reader) {
  // The match id the reader tells of its game, the one the ticks remember
  // first; 0 while detached.
  reader.command({"get_match_ids", Declared::Sync, Mode::Blocking},
                 [](CommandContext&, commands::NoArgs, GameReader& reader) -> Result<MatchIds> {
                   // The lock covers finding the id; the reply record is made after it is
                   // released.
                   return match_ids_of(reader.with_reader(current_match_id));
                 });
  // The lobby and party commands build their replies from the same kind of document, but each call
  // asks for it anew, so two calls in a row may answer from different scans.
  reader.command({"get_lobby_details", Declared::Async, Mode::Async},
                 [](CommandContext&, commands::NoArgs, GameReader& reader) -> Result<LobbyReply> {
                   return lobby_details_build(party_lobby_document(reader));
                 });
  reader.command({"get_party_details", Declared::Async, Mode::Async},
                 [](CommandContext&, commands::NoArgs, GameReader& reader) -> Result<PartyReply> {
                   return party_details_build(party_lobby_document(reader));
                 });
}

}  // namespace

// The slots of the host must be filled before this call: the commands keep copies, and a callback
// set later on the caller's own host would not reach them.
void register_reader_commands(commands::CommandTable& table, ReaderCommandHost host) {
  Subsystem reader(table, commands::owners::kCommandDispatcher);
  declare_status_commands(reader, host);
  declare_schema_commands(reader);
  declare_live_view_commands(reader);
  declare_match_commands(reader);
}

}  // namespace qm::reader

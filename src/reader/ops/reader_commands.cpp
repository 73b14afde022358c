/*
 * Registers the commands through which the application asks the reader for its status, schema,
 * live views and match details. A handler looks up the shared GameReader, and where it reads the
 * game itself it holds the reader's mutex until its answer is built. The live document is the
 * exception: it is answered from the last published one when the mutex is taken. Replies are plain
 * JSON values, a status, or text that a document writer has already produced. The host's hooks
 * reach only the status group, where reconnecting and live requests call them if they are set.
 */
#include "reader/ops/reader_commands.h"

#include <mutex>
#include <string>

#include "reader/livedoc/entity_census_json.h"
#include "reader/livedoc/live_snapshot_json.h"
#include "reader/core/game_reader.h"
#include "reader/core/reader_attach.h"
#include "reader/core/reader_status.h"
#include "reader/jobs/party_lobby_scan.h"
#include "reader/live/roster_snapshot.h"
#include "reader/memory/reader_error.h"
#include "reader/ops/loadout_read.h"
#include "reader/ops/match_ids.h"
#include "reader/ops/schema_commands.h"
#include "reader/ops/walk_proof.h"
#include "reader/roster/entity_roles.h"
#include "reader/roster/minimap.h"

namespace qm::reader {
namespace {

using commands::CommandContext;

// The live documents go out as their writers wrote them.
Result<commands::WrittenJson> written_document(Result<void> written, std::string text) {
  // A failed write returns its error here, so whatever part of the text was already written is
  // dropped.
  TRY(std::move(written));
  return commands::WrittenJson{std::move(text)};
}

// Runs `read` on the reader under its lock, once the state is looked up.
template <typename Read>
commands::CommandBody locked(Read read) {
  // The body keeps its own copy of `read`. A failed state lookup returns before the lock is taken,
  // and the lock then lasts until `read` has built its result.
  return [read](CommandContext& c) -> Result<Json> {
    auto reader = TRY(c.state<GameReader>("state"));
    std::lock_guard lock(reader->mutex);
    return read(*reader);
  };
}

// Takes the lock itself, so callers come without it. The attach error is held back until the new
// state is published and the hotkey gate told, so both learn of a failed attach too. Without a
// process the gate gets false and pid 0.
Result<ReaderStatus> reconnect(GameReader& reader, const ReaderCommandHost& host, const shell::AppHandle& app) {
  std::lock_guard lock(reader.mutex);
  reader_detach(reader);
  auto attached = reader_attach(reader);
  reader_publish(reader);
  if (host.hotkey_gate) host.hotkey_gate(app, reader.pid().has_value(), reader.pid().value_or(0));
  if (!attached) return Err(reader_error_display(attached.error()));
  return reader_status_snapshot(reader);
}

// The last tick's document; while a tick or an attach holds the reader,
// the one it published last rather than a wait.
Result<commands::WrittenJson> live_snapshot_reply(GameReader& reader, const ReaderCommandHost& host,
                                                  const shell::AppHandle& app) {
  // The lambda hands out its own copy of the snapshot and releases the lock on return, so the
  // overlay hook and the JSON writer below run without holding up a tick.
  LiveSnapshot snapshot = [&] {
    std::unique_lock free(reader.mutex, std::try_to_lock);
    if (!free) {
      if (auto published = reader_published_snapshot(reader)) return *published;
      free.lock();  // no tick has published a document yet
    }
    // Before any tick has left a document, one is built here, still under the lock.
    return reader.last_snapshot ? *reader.last_snapshot : roster_snapshot(reader);
  }();
  if (host.live_overlay) host.live_overlay(app, snapshot);
  std::string text;
  text.reserve(128);
  auto written = livedoc::live_snapshot_json(snapshot, text);
  return written_document(std::move(written), std::move(text));
}

// The caller must hold the reader's mutex. Publishing comes before the error check, so the state
// left by a failed walk goes out as well.
Result<commands::WrittenJson> walk_now(GameReader& reader) {
  auto census = walk_proof(reader);
  reader_publish(reader);
  if (!census) return Err(reader_error_display(census.error()));
  std::string text;
  text.reserve(128);
  auto written = livedoc::entity_census_json(*census, text);
  return written_document(std::move(written), std::move(text));
}

// The party and lobby scan when a game is there to scan, the last
// document it kept otherwise.
Json party_lobby_document(GameReader& reader) {
  // No caller here holds the reader's mutex, so a long scan does not keep the other commands
  // waiting on it. Without a target no scan is started.
  auto target = reader_scan_target_get(reader);
  if (!target) return reader.party_lobby.get();
  return party_lobby_scan_job(*reader.scans, reader.party_lobby, target->pid, target->client_base, target->match_id);
}

// The handlers that need the host capture a copy, so they do not depend on the reference passed in
// here.
void register_status_commands(commands::CommandTable& table, const ReaderCommandHost& host) {
  table.blocking("get_status", [](CommandContext&, commands::NoArgs, GameReader& reader) -> Result<ReaderStatus> {
    return reader_status_current(reader);
  });
  table.blocking("is_game_running", [](CommandContext& c) -> Result<Json> {
    auto reader = TRY(c.state<GameReader>("state"));
    return reader_status_current(*reader).attached;
  });
  table.blocking("reconnect", [host](CommandContext& c, commands::NoArgs, GameReader& reader) {
    return reconnect(reader, host, c.app());
  });
  table.blocking("walk_now", [](CommandContext&, commands::NoArgs, GameReader& reader) {
    std::lock_guard lock(reader.mutex);
    return walk_now(reader);
  });
  table.blocking("get_live", [host](CommandContext& c, commands::NoArgs, GameReader& reader) {
    return live_snapshot_reply(reader, host, c.app());
  });
}

void register_schema_commands(commands::CommandTable& table) {
  table.blocking("dump_schema", [](CommandContext& c) -> Result<Json> {
    auto reader = TRY(c.state<GameReader>("state"));
    // Arguments are taken before the lock, so a call with a missing or wrong one fails without
    // waiting for the reader.
    auto class_name = TRY(c.arg<std::string>("class"));
    std::lock_guard lock(reader->mutex);
    return schema_field_pairs_json(schema_dump_command(*reader, class_name));
  });
  table.blocking("find_classes", [](CommandContext& c) -> Result<Json> {
    auto reader = TRY(c.state<GameReader>("state"));
    auto substr = TRY(c.arg<std::string>("substr"));
    std::lock_guard lock(reader->mutex);
    return Json(schema_find_classes(reader->schema(), substr));
  });
}

void register_live_view_commands(commands::CommandTable& table) {
  table.blocking("get_player_loadout", [](CommandContext& c) -> Result<Json> {
    auto reader = TRY(c.state<GameReader>("state"));
    auto slot = TRY(c.arg<std::int32_t>("slot"));
    std::lock_guard lock(reader->mutex);
    return player_loadout_read(*reader, slot);
  });
  // Objectives and creeps go through the same read and differ only in the class table handed to
  // it.
  table.blocking("get_objectives", locked([](GameReader& r) -> Result<Json> {
    return entity_roles_read(r.process(), r.entity_class_names, r.entity_system(), r.schema(), OBJECTIVE_CLASSES);
  }));
  table.blocking("get_creeps", locked([](GameReader& r) -> Result<Json> {
    return entity_roles_read(r.process(), r.entity_class_names, r.entity_system(), r.schema(), CREEP_CLASSES);
  }));
  table.blocking("get_minimap", locked([](GameReader& r) -> Result<Json> {
    return minimap_read(r.process(), r.entity_class_names, r.entity_system(), r.schema());
  }));
  // Stores one flag without taking the mutex, so a running tick does not delay it. A bad argument
  // returns first and leaves the flag as it was.
  table.sync("live_detail_set", [](CommandContext& c) -> Result<Json> {
    auto reader = TRY(c.state<GameReader>("state"));
    reader->live_detail_full.store(TRY(c.arg<bool>("full")));
    return nullptr;
  });
}

void register_match_commands(commands::CommandTable& table) {
  table.blocking("get_match_ids", locked([](GameReader& r) -> Result<Json> {
    return match_ids_json(current_match_id(r));
  }));
  // The lobby and party commands each obtain the document anew and differ only in the part they
  // build from it.
  table.async("get_lobby_details", [](CommandContext& c) -> Result<Json> {
    auto reader = TRY(c.state<GameReader>("state"));
    return lobby_details_build(party_lobby_document(*reader));
  });
  table.async("get_party_details", [](CommandContext& c) -> Result<Json> {
    auto reader = TRY(c.state<GameReader>("state"));
    return party_details_build(party_lobby_document(*reader));
  });
}

}  // namespace

void register_reader_commands(commands::CommandTable& table, ReaderCommandHost host) {
  register_status_commands(table, host);
  register_schema_commands(table);
  register_live_view_commands(table);
  register_match_commands(table);
}

}  // namespace qm::reader

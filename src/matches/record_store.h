#pragma once
// The match records of app.db: one JSON document per match in the `data`
// column of match_history, its queried fields mirrored into columns of
// their own on every write.
//
// Every change of a stored record is one match_record_update: load, change
// and store under a single hold of the connection, so two threads changing
// one record at once both keep their change. Events and log lines about the
// change come after the hold.
#include <functional>
#include <optional>
#include <string_view>

#include "store/app_store.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::matches {

// Writes the record whole, replacing a stored one with the same `matchId`
// and every mirrored column with it (NULL where a key is missing or of
// another type). False, with nothing written, when the record is no object
// or has no `matchId` text or number; SQLite's text when the write fails.
Result<bool> match_record_store(store::AppStore& store, const Json& record);

// The stored record as any JSON value; nothing when there is no row, the
// read fails or `data` does not parse.
std::optional<Json> match_record_load(store::AppStore& store, std::string_view match_id);

// Whether match_history holds a row for the id; a failing read is false.
bool match_record_exists(store::AppStore& store, std::string_view match_id);

// Returns true to have the changed record stored.
using RecordChange = std::function<bool(Json& record)>;

// Loads the record of `match_id`, hands it to `change` and stores it when
// `change` asks for that, all under one hold of the store's connection, so
// `change` must not wait on another thread that wants the store.
// False when there is no record, the change declined or the store refused
// the record; SQLite's text when the write fails.
Result<bool> match_record_update(store::AppStore& store, std::string_view match_id, const RecordChange& change);

}  // namespace qm::matches

#pragma once
// The schema of clips.db: tables created where missing, then the columns
// later versions added to `clips`, each added where missing.
#include "store/db.h"
#include "util/result.h"

namespace qm::capture {

// Tables `clips`, `match_events` and `capture_settings` with their indexes,
// as one batch of create-if-missing statements.
Result<void> clip_db_create_schema(store::Connection& db);

// The eleven ALTER TABLE statements in their fixed order. On a current file
// every one fails as a duplicate column; every failure is ignored.
void clip_db_add_columns(store::Connection& db);

}  // namespace qm::capture

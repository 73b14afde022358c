#pragma once
// The live state document, as the interface receives it with `live` and
// from `get_live`: written in one pass from the reader's record into the
// caller's buffer, with no tree in between. Keys follow the records'
// member order; absent values and non-finite floats are null; a modifier's
// "fields" key appears only when it has fields.
#include <string>

#include "reader/roster/live_snapshot.h"
#include "util/result.h"

namespace qm::livedoc {

// Appends the document to `out` (callers reserve 128 bytes first). Nothing
// in the record can fail it; only running out of memory does, and then
// `out` is left as it was.
Result<void> live_snapshot_json(const reader::LiveSnapshot& snapshot, std::string& out);

}  // namespace qm::livedoc

#pragma once
// The live state document, as the interface receives it with `live` and
// from `get_live`: written in one pass from the reader's record into the
// caller's buffer, with no tree in between. Keys follow the records'
// member order; absent values and non-finite floats are null; a modifier's
// "fields" key appears only when it has fields.
#include <cstddef>
#include <string>

#include "reader/roster/live_snapshot.h"
#include "util/result.h"

namespace qm::livedoc {

// The most a live document may be. A real match in full detail writes a few
// hundred KiB; past this the reader was fed garbage, and a document that
// size would hold up the interface on every tick.
inline constexpr std::size_t kLiveDocumentMax = 8u << 20;

// Appends the document to `out` (callers reserve 128 bytes first). A record
// that would write more than kLiveDocumentMax is refused with its size, and
// running out of memory fails it too; `out` is then left as it was.
Result<void> live_snapshot_json(const reader::LiveSnapshot& snapshot, std::string& out);

}  // namespace qm::livedoc

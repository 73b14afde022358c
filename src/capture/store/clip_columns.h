#pragma once
// The clip library in columns: what the highlights page reads of every clip
// it holds, in a form that stays a few megabytes at tens of thousands of
// clips and is read without building one object per clip. The list of
// `ClipRecord` objects says each key on every clip and repeats every path,
// label and mode; here each field is one array in newest-first order, and
// every text is written once in `texts` and named by its place there.
//
//   {"texts": [...],
//    "id": [...], "matchId": [t], "heroId": [...], "eventType": [t], "createdAt": [...],
//    "fileDir": [t], "fileName": [t], "durationS": [...], "gameMode": [t],
//    "thumbDir": [t], "thumbName": [t], "events": [[t, seconds, ...]],
//    "fileSizeBytes": [...], "impactScore": [...], "impactBreakdown": [b], "pinned": [...],
//    "title": [t], "width": [...], "height": [...], "fps": [...], "matchOffsetS": [...],
//    "matchMode": [t], "audioTracks": [[t, ...]]}
//
// "total" is the number of clips in the library, whatever part of it the
// reply holds.
//
// t is an index into `texts`, or null where the record's field is absent. A
// path is its folder (up to and with its last "/") and its name; a clip
// without a thumbnail has null for both. Events are flat pairs of type and
// seconds. A breakdown b is [factors, base, multiplier, label t, modifiers,
// total] with factors and modifiers flat quadruples [key t, label t, detail
// t, points or factor]; null where the record has none. Every other column
// holds the record's value, null where it is absent.
#include <cstdint>
#include <optional>
#include <string_view>

#include "capture/store/clip_store.h"
#include "util/json.h"
#include "util/result.h"

namespace qm::capture {

// A part of the library: the clips after one clip in the list's order, at
// most `limit` of them. Nothing set is the whole library.
struct ClipColumnsPage {
  struct After {
    std::int64_t created_at = 0;
    std::int64_t id = 0;
  };
  std::optional<After> after;
  std::optional<std::uint32_t> limit;
};

// The clips, newest first (the order of the clip list), as columns. A row
// the clip list could not read fails this the same way.
Result<Json> clip_columns_query(ClipStore& store, const ClipColumnsPage& page = {});

}  // namespace qm::capture

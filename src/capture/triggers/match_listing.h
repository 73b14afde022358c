#pragma once
// A match recording that is kept where the player will find it: in the clip
// library, as an entry of the event type "match" (the interface shows those
// as match recordings, not as highlights). Used when its highlights could
// not be cut, and for the recording of a run that ended before its match
// did.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "capture/store/clip_record.h"
#include "capture/store/clip_store.h"
#include "capture/triggers/clip_name.h"
#include "util/result.h"
#include "util/time.h"

namespace qm::capture {

inline constexpr const char* kMatchEventType = "match";

// Tells the interface of a clip just stored (`clip_saved`).
using ClipSavedSend = std::function<void(const ClipRecord& clip)>;

struct MatchRecordingFacts {
  std::string match_id;
  std::optional<std::uint32_t> hero_id;
  std::optional<std::string> game_mode;
  std::optional<std::string> match_mode;
};

// Takes the recording into the clips folder under a clip name (so neither
// the full-match quota nor a new recording of the same match touches it):
// moved out of the recordings folder first, rewritten as a whole MP4 (a
// fragmented recording cut short by a kill has no length a player can
// read), its thumbnail made from a keyframe on the way, its row stored, the
// whole file renamed to the row's name, then the moved recording removed.
// Each step leaves names the next start finishes from (clip_name.h). Sends
// `clip_saved`; no quota prune runs for it. A recording that cannot be read
// is put back where it was and is the error.
Result<ClipRecord> match_recording_list(const ClipSavedSend& clip_saved, ClipStore& clips,
                                        const std::filesystem::path& recording, const MatchRecordingFacts& facts,
                                        const Clock& clock = system_clock());

// The same from a recording already moved to `names.recording` (or from
// `source`, which then stays where it is until the whole file is stored),
// for the clip `stem` claimed at `unix_ms`.
Result<ClipRecord> match_recording_finish(const ClipSavedSend& clip_saved, ClipStore& clips,
                                          const std::filesystem::path& source, const ClipStagedNames& names,
                                          std::string_view stem, const MatchRecordingFacts& facts,
                                          std::uint64_t unix_ms);

}  // namespace qm::capture

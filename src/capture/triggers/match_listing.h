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

// Moves the recording into the clips folder under a clip name (so neither
// the full-match quota nor a new recording of the same match touches it;
// one that cannot be moved is listed where it lies), makes its thumbnail,
// stores its row with the probed length and facts, and sends `clip_saved`.
// No quota prune runs for it. The error is the insert's.
Result<ClipRecord> match_recording_list(const ClipSavedSend& clip_saved, ClipStore& clips,
                                        const std::filesystem::path& recording, const MatchRecordingFacts& facts,
                                        const Clock& clock = system_clock());

}  // namespace qm::capture

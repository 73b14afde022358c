#pragma once
// One event of a clip: its kind and when it happened. In the clip's `events`
// column the timestamp counts from the start of the clip file; inside a
// highlight window it is recording-clock seconds.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/record_codec.h"

namespace qm::capture {

struct ClipEventMarker {
  std::string type;  // the live event kind: "kill", "death", "assist", "ult", ...
  double timestamp = 0.0;
  bool operator==(const ClipEventMarker&) const = default;
};

const record::Codec& codec_for(record::Tag<ClipEventMarker>);

// Appends one marker to an array being written: the caller opens it with "["
// and closes it with "]", and a comma goes before every marker but the first.
void clip_event_marker_write(std::string& array, const ClipEventMarker& marker);

// The markers of a stored `events` column; any failure gives no list at all.
std::optional<std::vector<ClipEventMarker>> clip_event_markers_parse(std::string_view text);

}  // namespace qm::capture

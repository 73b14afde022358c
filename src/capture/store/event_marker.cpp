/*
 * Reads and writes the marker lists of clips as JSON. Writing appends one marker at a time to a
 * string the caller owns, while reading takes the whole list at once.
 */
#include "capture/store/event_marker.h"

#include "capture/store/clip_records.h"
#include "util/record_table.h"

namespace qm::capture {

// Markers are objects only; a two-element array is not a marker.
const record::Codec& codec_for(record::Tag<ClipEventMarker>) {
  static const record::RecordCodec codec("ClipEventMarker",
                                         {
                                             record::required<&ClipEventMarker::type>("type"),
                                             record::required<&ClipEventMarker::timestamp>("timestamp"),
                                         },
                                         {.positional = false});
  return codec;
}

void clip_event_marker_write(std::string& array, const ClipEventMarker& marker) {
  // The last character tells whether a marker came before: after "[" none is written, after "}" a
  // comma is. White space after the bracket would bring in a wrong comma.
  if (!array.empty() && array.back() != '[') array += ',';
  record::write(array, marker);
}

std::optional<std::vector<ClipEventMarker>> clip_event_markers_parse(std::string_view text) {
  auto markers = record::read<std::vector<ClipEventMarker>>(record::JsonText{text}, kClipRecordLimits);
  if (!markers) return std::nullopt;
  return std::move(*markers);
}

}  // namespace qm::capture

#pragma once
// The clip editor's one project: a reel of library clips with the spans the
// user kept, and a mixer with one entry per audio track. The program gives
// the values no meaning beyond their shape; the interface owns them.
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/store/clip_records.h"
#include "util/json.h"
#include "util/record_codec.h"
#include "util/result.h"

namespace qm::capture {

struct EditorSegment {
  double start = 0.0;
  double end = 0.0;
  bool operator==(const EditorSegment&) const = default;
};

struct EditorReelClip {
  std::int64_t clip_id = 0;  // the id of a row of the clip table
  std::vector<EditorSegment> segments;
  bool operator==(const EditorReelClip&) const = default;
};

struct MixerTrack {
  std::string label;
  double gain = 1.0;
  bool muted = false;
  bool operator==(const MixerTrack&) const = default;
};

struct MixerState {
  std::vector<MixerTrack> tracks;
  bool operator==(const MixerState&) const = default;
};

struct EditorProject {
  std::vector<EditorReelClip> clips;
  std::optional<MixerState> mixer;  // absent and null alike mean no mixer
  bool operator==(const EditorProject&) const = default;
};

const record::Codec& codec_for(record::Tag<EditorSegment>);
const record::Codec& codec_for(record::Tag<EditorReelClip>);
const record::Codec& codec_for(record::Tag<MixerTrack>);
const record::Codec& codec_for(record::Tag<MixerState>);
const record::Codec& codec_for(record::Tag<EditorProject>);

// Stored text: a message ends with where in the text it went wrong.
Result<EditorProject> editor_project_from_json(std::string_view text);
// The command argument, already parsed (only a Json binds here).
template <std::same_as<Json> Value>
Result<EditorProject> editor_project_from_json(const Value& value) {
  return record::read<EditorProject>(value, kClipRecordLimits);
}

// Compact, keys in table order, `mixer` only when there is one.
std::string editor_project_to_json(const EditorProject& project);

}  // namespace qm::capture

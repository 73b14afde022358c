#pragma once
// The file a new clip is written to: "<match id digits>-<unix ms>.mp4" in
// the clips folder, claimed before ffmpeg writes it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::capture {

// The match id's ASCII digits in order; "unknown" when it has none.
std::string clip_id_part(std::string_view match_id);

struct ClipName {
  std::filesystem::path path;  // <folder>/<stem>.mp4
  std::string stem;            // names the thumbnail too
};

// Creates "<id part>-<unix ms>.mp4" in `folder` exclusively, so two saves in
// one millisecond never share a file (the cut overwrites what it is given):
// on a clash "<id part>-<unix ms>-2.mp4", then "-3", and so on. The file is
// left empty for the cut to fill; the caller removes it when the cut fails.
Result<ClipName> clip_name_reserve(const std::filesystem::path& folder, std::string_view id_part,
                                   std::uint64_t unix_ms);

// A name clip_name_reserve gives: "<digits or unknown>-<digits>.mp4",
// possibly with "-<n>" before the ".mp4".
bool clip_file_name_ours(std::string_view name);

// A clip reaches its name only once its row is stored, so a run killed at
// any moment leaves each file at a stage the next start can tell by its
// name and finish: ".<stem>.<kind>.tmp.mp4" while it is written (never
// whole), ".<stem>.<kind>.part.mp4" once it is whole, and, for a match
// recording taken into the library, ".<stem>.match.frag.mp4": the recording
// moved out of the recordings folder before it is rewritten as a whole file.
// The kind is "clip" or "match"; each name still ends in ".mp4", which
// tells ffmpeg what to write.
enum class ClipKind { Highlight, Match };
enum class ClipStage { Writing, Written, MovedRecording };

struct ClipStagedNames {
  std::filesystem::path final;      // <folder>/<stem>.mp4
  std::filesystem::path writing;    // .<stem>.<kind>.tmp.mp4
  std::filesystem::path written;    // .<stem>.<kind>.part.mp4
  std::filesystem::path recording;  // .<stem>.match.frag.mp4
};
ClipStagedNames clip_staged_names(const std::filesystem::path& folder, std::string_view stem, ClipKind kind);

struct ClipStaged {
  std::string stem;
  ClipKind kind = ClipKind::Highlight;
  ClipStage stage = ClipStage::Writing;
  bool operator==(const ClipStaged&) const = default;
};
// What a name of those three stages says; nothing for any other name.
std::optional<ClipStaged> clip_staged_parse(std::string_view name);

}  // namespace qm::capture

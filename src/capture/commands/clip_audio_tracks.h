#pragma once
// A clip's audio tracks for the editor's mixer: the labels of all its audio
// streams and, for a clip with several, one audio file per stream from the
// second on, cut by ffmpeg without re-encoding into a cache folder
// (<capture folder>/clips/tracks) that is held under a size cap.
//
// One lock serialises every extraction with every prune, so a prune never
// deletes the files of a clip another request is serving, and two requests
// never write one file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/store/clip_store.h"
#include "commands/dispatcher.h"
#include "util/result.h"

namespace qm::capture {

// The cache folder's cap in bytes (500 MiB); a total equal to it is within.
inline constexpr std::uint64_t kTrackCacheCapBytes = 524'288'000;

struct ClipTrackFile {
  std::uint32_t index = 0;  // the stream's position among the audio streams
  std::string label;
  std::filesystem::path path;
};

struct ClipAudioTracks {
  std::vector<std::string> labels;  // every stream, stream 0 included
  std::vector<ClipTrackFile> tracks;  // streams 1 .. n-1
};

// Labels from the stored list, else from a probe (stored once found);
// files written only when one of them is missing or empty.
Result<ClipAudioTracks> clip_audio_tracks(ClipStore& clips, std::int64_t clip_id);

// One ffmpeg run writes stream 0:a:<index k> to `outputs[k]` for every k.
// Lists of different lengths do nothing.
Result<void> clip_track_extract(const std::filesystem::path& source, const std::vector<std::uint32_t>& indices,
                                const std::vector<std::filesystem::path>& outputs);

// Deletes the least recently read regular files of other clips until the
// folder's regular files fit under the cap; the files of `served_clip_id`
// stay. Never fails.
void clip_tracks_cache_prune(std::int64_t served_clip_id);

void register_clip_audio_track_commands(commands::CommandTable& table);

}  // namespace qm::capture

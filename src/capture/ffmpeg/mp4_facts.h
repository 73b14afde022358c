#pragma once
// What an MP4 file states of itself in its movie header: its length and its
// picture's frame rate, the numbers ffmpeg and ffprobe report for the file.
// A clip just cut is read for them in a few small reads instead of a new
// ffmpeg, whose start alone costs a tenth of a second.
#include <filesystem>
#include <optional>

namespace qm::capture {

struct Mp4Facts {
  // Seconds: the movie header's duration over its time scale.
  std::optional<double> duration;
  // The first video track's frames over their summed sample durations, to
  // the hundredth as ffmpeg tells it.
  std::optional<double> video_fps;
};

// Each is nothing when the file does not hold it readably (not an MP4, cut
// short, a time scale of 0, a duration marked unknown, no video track).
Mp4Facts mp4_facts_read(const std::filesystem::path& path);

}  // namespace qm::capture

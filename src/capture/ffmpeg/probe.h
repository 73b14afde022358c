#pragma once
// What a media file holds, read from the stream description ffmpeg prints
// when it is given only an input: the first video stream's picture size and
// frame rate, the titles of the audio streams, and the duration.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::capture {

struct VideoFacts {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;  // greater than 0
};

struct MediaProbe {
  std::optional<VideoFacts> video;
  // One entry per audio stream in ffmpeg's order; a title when the stream's
  // metadata gave one ("title" over "name" over "handler_name").
  std::vector<std::optional<std::string>> audio_titles;
  // Seconds, from the same description; none when it gave no duration.
  std::optional<double> duration;
};

// Nothing only when no ffmpeg is available or it cannot be started; a file
// ffmpeg cannot read gives a probe with no streams.
std::optional<MediaProbe> media_probe(const std::filesystem::path& path);
// Seconds; nothing also when the duration is unknown ("N/A") or unreadable.
std::optional<double> media_duration_probe(const std::filesystem::path& path);

// The parsers on their own, over ffmpeg's standard error.
MediaProbe media_probe_parse(std::string_view text);
std::optional<double> media_duration_parse(std::string_view text);

// What a run of ffmpeg said of output `index` before writing it (the
// "Output #N, …" block of text that ffmpeg_info_lines gave), read as a
// probe of the MP4 it wrote reads it: ffmpeg's MP4 muxer keeps a track's
// name only as its handler name, so that is the one key titles come from.
// No duration: ffmpeg describes an output before it holds anything.
MediaProbe mp4_output_streams_parse(std::string_view text, int index);

// Standard error of a run started with "-loglevel level+info" with the
// "[info] " in front of its lines taken away, so the parsers read the input's
// description in it as they read a probe's. Lines of other levels go.
std::string ffmpeg_info_lines(std::string_view text);

}  // namespace qm::capture

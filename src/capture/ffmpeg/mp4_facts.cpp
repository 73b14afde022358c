/*
 * Reads a movie's duration and its picture's frame rate from the boxes inside "moov". The movie
 * and media headers go through one reader, since their version, times, scale and duration are laid
 * out alike. The frame rate combines the media header's scale with the time-to-sample table. The
 * two facts are filled in separately, so failing to read one leaves the other standing, and a file
 * that cannot be opened gives both empty.
 */
#include "capture/ffmpeg/mp4_facts.h"

#include "capture/ffmpeg/mp4_boxes.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

// A time scale and a duration as a movie or media header holds them:
// version 1 widens the two times before the scale and the duration after it.
struct TimedHeader {
  std::uint64_t scale = 0;
  std::optional<std::uint64_t> duration;  // nothing when marked unknown
};

std::optional<TimedHeader> timed_header_read(std::istream& in, const Box& header) {
  // A read that ran past the end earlier leaves the stream failed, and a failed stream ignores
  // seeks.
  in.clear();
  in.seekg(static_cast<std::streamoff>(header.body));
  auto version = read_big_endian(in, 4);
  if (!version || (*version >> 24) > 1) return std::nullopt;
  const int wide = (*version >> 24) == 1 ? 8 : 4;
  // Skips the creation and modification times.
  in.seekg(2 * wide, std::ios::cur);
  auto scale = read_big_endian(in, 4);
  auto duration = read_big_endian(in, wide);
  if (!scale || !duration || *scale == 0) return std::nullopt;
  // The fields must lie within the box, not in whatever follows it. A failed tellg is -1, which
  // turns into the largest unsigned value and is refused as well.
  if (static_cast<std::uint64_t>(in.tellg()) > header.end) return std::nullopt;
  // All ones in the field's own width means unknown, so the 4-byte form needs its own constant.
  const std::uint64_t unknown = wide == 8 ? std::numeric_limits<std::uint64_t>::max() : 0xffffffffULL;
  return TimedHeader{*scale, *duration == unknown ? std::nullopt : duration};
}

// A video track's frame rate: its samples over their durations in its
// media time scale, as the time-to-sample table gives them.
std::optional<double> track_fps(std::istream& in, const Box& track) {
  auto media_header = box_descend(in, track, {"mdia", "mdhd"});
  auto table = box_descend(in, track, {"mdia", "minf", "stbl", "stts"});
  if (!media_header || !table) return std::nullopt;
  auto media = timed_header_read(in, *media_header);
  if (!media) return std::nullopt;
  in.clear();
  in.seekg(static_cast<std::streamoff>(table->body + 4));
  auto entries = read_big_endian(in, 4);
  if (!entries || *entries > (table->end - table->body - 8) / 8) return std::nullopt;
  std::uint64_t frames = 0, ticks = 0;
  // Each entry stands for a run of `count` samples lasting `delta` ticks each, so 300 samples of
  // 3003 add 900900 ticks.
  for (std::uint64_t i = 0; i < *entries; ++i) {
    auto count = read_big_endian(in, 4);
    auto delta = read_big_endian(in, 4);
    if (!count || !delta) return std::nullopt;
    frames += *count;
    ticks += *count * *delta;
  }
  if (frames == 0 || ticks == 0) return std::nullopt;
  // With a scale of 90000, those 300 frames over 900900 ticks give 29.97003, rounded to 29.97.
  const double fps = static_cast<double>(media->scale) * static_cast<double>(frames) / static_cast<double>(ticks);
  return std::round(fps * 100) / 100;
}

}  // namespace

Mp4Facts mp4_facts_read(const fs::path& path) {
  Mp4Facts facts;
  std::error_code ec;
  const std::uint64_t size = fs::file_size(path, ec);
  if (ec) return facts;
  std::ifstream in(path, std::ios::binary);
  if (!in) return facts;
  auto movie = box_find(in, 0, size, "moov");
  if (!movie) return facts;
  if (auto header = box_find(in, movie->body, movie->end, "mvhd"))
    if (auto timed = timed_header_read(in, *header); timed && timed->duration)
      facts.duration = static_cast<double>(*timed->duration) / static_cast<double>(timed->scale);
  boxes_walk(in, movie->body, movie->end, [&](const Box& box) {
    if (box.type != "trak" || handler_type(in, box) != "vide") return true;
    facts.video_fps = track_fps(in, box);
    // Ends the walk at the first video track, even when its rate could not be read.
    return false;
  });
  return facts;
}

}  // namespace qm::capture

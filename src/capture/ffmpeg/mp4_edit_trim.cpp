/*
 * Shortens what an MP4's video track shows by overwriting a few header fields in place. It finds
 * the movie header for the time scale, then walks the tracks once, cutting the last edit of a
 * video track that is too long and noting every track's length. After the walk the longest length
 * becomes the movie's duration. Reads and writes go through the same open stream, and an
 * overwritten field keeps its width, so no box moves.
 */
#include "capture/ffmpeg/mp4_edit_trim.h"

#include <cmath>
#include <fstream>
#include <vector>

#include "capture/ffmpeg/mp4_boxes.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

// Most significant byte first, as MP4 stores its numbers: 5000 in 4 bytes is 00 00 13 88.
void write_at(std::ostream& out, std::uint64_t at, std::uint64_t value, int bytes) {
  out.seekp(static_cast<std::streamoff>(at));
  for (int i = bytes - 1; i >= 0; --i) out.put(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Version 1 stores times and durations in 8 bytes, version 0 in 4. A failed read compares unequal
// and counts as narrow.
bool is_wide(std::istream& in, const Box& full_box) { return read_at(in, full_box.body, 1) == 1; }

// Where a movie or track header keeps its duration, and how wide it is.
struct DurationField {
  std::uint64_t at = 0;
  int bytes = 4;
};
DurationField movie_duration(std::istream& in, const Box& header) {
  // After the 4 bytes of version and flags come two times and the time scale: 8 + 8 + 4 = 20 bytes
  // when wide, 4 + 4 + 4 = 12 when not.
  return is_wide(in, header) ? DurationField{header.body + 4 + 20, 8} : DurationField{header.body + 4 + 12, 4};
}
DurationField track_duration(std::istream& in, const Box& header) {
  // Here the two times are followed by the track id and a reserved word, 4 bytes each, hence 24 or
  // 16.
  return is_wide(in, header) ? DurationField{header.body + 4 + 24, 8} : DurationField{header.body + 4 + 16, 4};
}

}  // namespace

Result<void> mp4_video_shown_for(const fs::path& path, double seconds) {
  std::error_code ec;
  const std::uint64_t size = fs::file_size(path, ec);
  if (ec) return Errf("cannot read {}", path.string());
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!file) return Errf("cannot open {}", path.string());
  auto movie = box_find(file, 0, size, "moov");
  auto movie_header = movie ? box_find(file, movie->body, movie->end, "mvhd") : std::nullopt;
  if (!movie_header) return Errf("{} has no movie header", path.string());
  const std::uint64_t scale = read_at(file, movie_header->body + 4 + (is_wide(file, *movie_header) ? 16 : 8), 4).value_or(0);
  if (scale == 0) return Errf("{} has no time scale", path.string());
  // Edit and track header durations count in the movie's time scale, not the media's, so this one
  // value serves both: 12.5 seconds at scale 1000 is 12500.
  const auto shown = static_cast<std::uint64_t>(std::llround(seconds * static_cast<double>(scale)));

  std::vector<std::uint64_t> lengths;  // every track's, the video's as trimmed
  bool trimmed = false;
  boxes_walk(file, movie->body, movie->end, [&](const Box& track) {
    if (track.type != "trak") return true;
    auto header = box_find(file, track.body, track.end, "tkhd");
    if (!header) return true;
    const DurationField field = track_duration(file, *header);
    std::uint64_t length = read_at(file, field.at, field.bytes).value_or(0);
    auto edits = box_descend(file, track, {"edts", "elst"});
    if (!trimmed && handler_type(file, track) == "vide" && edits && length > shown) {
      const bool wide = is_wide(file, *edits);
      const int width = wide ? 8 : 4;
      const std::uint64_t count = read_at(file, edits->body + 4, 4).value_or(0);
      const std::uint64_t entry = static_cast<std::uint64_t>(width) * 2 + 4;
      // Keeps the reads and the write below inside the box, whatever count the file claims. The
      // count has 32 bits, so the product cannot overflow.
      if (count > 0 && edits->body + 8 + count * entry <= edits->end) {
        // The empty edits before the media's own come first.
        std::uint64_t before = 0;
        for (std::uint64_t n = 0; n + 1 < count; ++n) before += read_at(file, edits->body + 8 + n * entry, width).value_or(0);
        // The last edit gets what the earlier ones leave: with 5000 to show and 200 before it, it
        // becomes 4800. An end inside the earlier edits changes nothing.
        if (shown > before) {
          write_at(file, edits->body + 8 + (count - 1) * entry, shown - before, width);
          write_at(file, field.at, shown, field.bytes);
          length = shown;
          trimmed = true;
        }
      }
    }
    lengths.push_back(length);
    return true;
  });
  if (!trimmed) return Ok();
  std::uint64_t longest = 0;
  // A longer audio track still sets the movie's length, even though the picture now ends sooner.
  for (std::uint64_t length : lengths) longest = std::max(longest, length);
  const DurationField field = movie_duration(file, *movie_header);
  write_at(file, field.at, longest, field.bytes);
  file.flush();
  if (!file) return Errf("cannot write {}", path.string());
  return Ok();
}

}  // namespace qm::capture

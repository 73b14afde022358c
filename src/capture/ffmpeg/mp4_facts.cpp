#include "capture/ffmpeg/mp4_facts.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

// A big-endian number of `bytes` (at most 8) at the stream's position.
std::optional<std::uint64_t> read_big_endian(std::istream& in, int bytes) {
  unsigned char buffer[8];
  if (!in.read(reinterpret_cast<char*>(buffer), bytes)) return std::nullopt;
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | buffer[i];
  return value;
}

// An ISO base media box: its four-letter type and where its body lies.
struct Box {
  std::string type;
  std::uint64_t body = 0;
  std::uint64_t end = 0;
};

// The box starting at `at`, which must end by `limit`. A size of 1 is
// followed by a 64-bit size; a size of 0 runs to the limit.
std::optional<Box> box_at(std::istream& in, std::uint64_t at, std::uint64_t limit) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(at));
  auto size = read_big_endian(in, 4);
  std::string type(4, '\0');
  if (!size || !in.read(type.data(), 4)) return std::nullopt;
  std::uint64_t header = 8;
  if (*size == 1) {
    size = read_big_endian(in, 8);
    if (!size) return std::nullopt;
    header = 16;
  } else if (*size == 0) {
    size = limit - at;
  }
  if (*size < header || *size > limit - at) return std::nullopt;
  return Box{std::move(type), at + header, at + *size};
}

// Calls `each` with the boxes laid end to end in [from, limit) until it
// returns false or a box cannot be read.
template <typename Each>
void boxes_walk(std::istream& in, std::uint64_t from, std::uint64_t limit, Each each) {
  for (std::uint64_t at = from; at < limit;) {
    auto box = box_at(in, at, limit);
    if (!box || !each(*box)) return;
    at = box->end;
  }
}

// The first box of `type` among those laid end to end in [from, limit).
std::optional<Box> box_find(std::istream& in, std::uint64_t from, std::uint64_t limit, std::string_view type) {
  std::optional<Box> found;
  boxes_walk(in, from, limit, [&](const Box& box) {
    if (box.type == type) found = box;
    return !found;
  });
  return found;
}

// The box reached from `outer` through the nested types of `path`.
std::optional<Box> box_descend(std::istream& in, Box outer, std::initializer_list<std::string_view> path) {
  for (std::string_view type : path) {
    auto inner = box_find(in, outer.body, outer.end, type);
    if (!inner) return std::nullopt;
    outer = std::move(*inner);
  }
  return outer;
}

// A time scale and a duration as a movie or media header holds them:
// version 1 widens the two times before the scale and the duration after it.
struct TimedHeader {
  std::uint64_t scale = 0;
  std::optional<std::uint64_t> duration;  // nothing when marked unknown
};

std::optional<TimedHeader> timed_header_read(std::istream& in, const Box& header) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(header.body));
  auto version = read_big_endian(in, 4);
  if (!version || (*version >> 24) > 1) return std::nullopt;
  const int wide = (*version >> 24) == 1 ? 8 : 4;
  in.seekg(2 * wide, std::ios::cur);
  auto scale = read_big_endian(in, 4);
  auto duration = read_big_endian(in, wide);
  if (!scale || !duration || *scale == 0) return std::nullopt;
  if (static_cast<std::uint64_t>(in.tellg()) > header.end) return std::nullopt;
  const std::uint64_t unknown = wide == 8 ? std::numeric_limits<std::uint64_t>::max() : 0xffffffffULL;
  return TimedHeader{*scale, *duration == unknown ? std::nullopt : duration};
}

// The handler type ("vide", "soun", …) of a track.
std::string handler_type(std::istream& in, const Box& track) {
  auto handler = box_descend(in, track, {"mdia", "hdlr"});
  std::string type(4, '\0');
  if (!handler || handler->end - handler->body < 12) return {};
  in.clear();
  in.seekg(static_cast<std::streamoff>(handler->body + 8));
  if (!in.read(type.data(), 4)) return {};
  return type;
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
  for (std::uint64_t i = 0; i < *entries; ++i) {
    auto count = read_big_endian(in, 4);
    auto delta = read_big_endian(in, 4);
    if (!count || !delta) return std::nullopt;
    frames += *count;
    ticks += *count * *delta;
  }
  if (frames == 0 || ticks == 0) return std::nullopt;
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
    return false;
  });
  return facts;
}

}  // namespace qm::capture

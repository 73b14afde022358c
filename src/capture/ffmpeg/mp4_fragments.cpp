/*
 * Works out how far the video of a growing fragmented MP4 reaches. The first look that finds a
 * usable "moov" keeps the video track's id, time scale and default sample duration. Later looks go
 * on from the saved offset, stepping over top-level boxes and taking each "moof" together with the
 * "mdat" after it. The end time carries over between looks and is the starting point for a
 * fragment that states no decoding time, so fragments must be taken in file order.
 */
#include "capture/ffmpeg/mp4_fragments.h"

#include <fstream>

#include "capture/ffmpeg/mp4_boxes.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

// A full box's version, from the first byte of its body.
std::optional<std::uint64_t> version_and_flags(std::istream& in, const Box& box) {
  if (box.end - box.body < 4) return std::nullopt;
  // The version is the top byte of this word and the flags are the lower 24 bits; callers shift or
  // mask for the part they need.
  return read_at(in, box.body, 4);
}

std::optional<std::uint64_t> track_id(std::istream& in, const Box& track) {
  auto header = box_find(in, track.body, track.end, "tkhd");
  if (!header) return std::nullopt;
  auto head = version_and_flags(in, *header);
  if (!head) return std::nullopt;
  // The id follows the version word and two times: 4 + 8 + 8 = 20 in version 1, 4 + 4 + 4 = 12 in
  // version 0.
  return read_at(in, header->body + ((*head >> 24) == 1 ? 20 : 12), 4);
}

std::optional<std::uint64_t> media_time_scale(std::istream& in, const Box& track) {
  auto header = box_descend(in, track, {"mdia", "mdhd"});
  if (!header) return std::nullopt;
  auto head = version_and_flags(in, *header);
  if (!head) return std::nullopt;
  // A media header has its time scale at the offset where a track header has its id.
  return read_at(in, header->body + ((*head >> 24) == 1 ? 20 : 12), 4);
}

// The decoding time after the last sample of one track fragment, from its
// base decoding time (or `before`, where the fragment states none) and the
// durations of its runs.
std::optional<std::uint64_t> fragment_end(std::istream& in, const Box& traf, std::uint64_t default_duration,
                                          std::uint64_t before) {
  auto header = box_find(in, traf.body, traf.end, "tfhd");
  if (!header) return std::nullopt;
  auto head = version_and_flags(in, *header);
  if (!head) return std::nullopt;
  // The optional fields start after the version word and the track id. Each flag that is set
  // pushes the later ones back: with flags 0x0a the default duration is at body + 12.
  std::uint64_t at = header->body + 8;
  if (*head & 0x01) at += 8;
  if (*head & 0x02) at += 4;
  if (*head & 0x08) {
    auto duration = read_at(in, at, 4);
    if (!duration) return std::nullopt;
    // The fragment's own default takes precedence over the one from the movie's "trex".
    default_duration = *duration;
  }
  std::uint64_t end = before;
  if (auto decode_time = box_find(in, traf.body, traf.end, "tfdt")) {
    auto time_head = version_and_flags(in, *decode_time);
    auto base = time_head ? read_at(in, decode_time->body + 4, (*time_head >> 24) == 1 ? 8 : 4) : std::nullopt;
    if (!base) return std::nullopt;
    end = *base;
  }
  bool ok = true;
  boxes_walk(in, traf.body, traf.end, [&](const Box& run) {
    if (run.type != "trun") return true;
    auto run_head = version_and_flags(in, run);
    auto count = run_head ? read_at(in, run.body + 4, 4) : std::nullopt;
    // The assignment yields false, so this both stops the walk and records the failure.
    if (!count) return ok = false;
    const std::uint64_t flags = *run_head & 0xffffff;
    // The samples follow the version word and the count, then a data offset (0x01) and
    // first-sample flags (0x04) when present.
    std::uint64_t sample = run.body + 8 + ((flags & 0x01) ? 4 : 0) + ((flags & 0x04) ? 4 : 0);
    if (!(flags & 0x100)) {
      // Without durations of their own, the samples share the default: 30 of 512 ticks add 15360.
      end += *count * default_duration;
      return true;
    }
    // Each of the four flags 0x100 to 0x800 adds a 4-byte field per sample, so 0x300 gives a
    // stride of 8. Flag 0x100 is set here, so the stride is not 0 in the division below. The
    // duration is the first field of a sample.
    const std::uint64_t stride = 4 * static_cast<std::uint64_t>(__builtin_popcountll(flags & 0xf00));
    if (*count > (run.end - sample) / stride) return ok = false;
    for (std::uint64_t n = 0; n < *count; ++n, sample += stride) {
      auto duration = read_at(in, sample, 4);
      if (!duration) return ok = false;
      end += *duration;
    }
    return true;
  });
  if (!ok) return std::nullopt;
  return end;
}

}  // namespace

bool Mp4FragmentWatch::movie_read(std::istream& in, std::uint64_t size) {
  auto movie = box_find(in, 0, size, "moov");
  if (!movie) return false;
  boxes_walk(in, movie->body, movie->end, [&](const Box& box) {
    if (box.type != "trak" || handler_type(in, box) != "vide") return true;
    video_track_ = static_cast<std::uint32_t>(track_id(in, box).value_or(0));
    time_scale_ = media_time_scale(in, box).value_or(0);
    return false;
  });
  // 0 stands for a value that could not be read. The time scale is later a divisor, so it must not
  // be 0.
  if (video_track_ == 0 || time_scale_ == 0) return false;
  if (auto extends = box_find(in, movie->body, movie->end, "mvex"))
    boxes_walk(in, extends->body, extends->end, [&](const Box& box) {
      // A "trex" holds its track id at 4, a sample description index at 8 and the default duration
      // at 12.
      if (box.type != "trex" || read_at(in, box.body + 4, 4) != video_track_) return true;
      default_duration_ = read_at(in, box.body + 12, 4).value_or(0);
      return false;
    });
  next_ = movie->end;
  // Set last, so that a look that fails above reads the movie again next time.
  return movie_ = true;
}

std::optional<double> Mp4FragmentWatch::video_written_until() {
  std::error_code ec;
  size_ = fs::file_size(path_, ec);
  if (ec) return std::nullopt;
  std::ifstream in(path_, std::ios::binary);
  if (!in || (!movie_ && !movie_read(in, size_))) return std::nullopt;
  // A fragment counts once the media data after it is whole.
  while (true) {
    auto fragment = box_at(in, next_, size_);
    if (!fragment) break;
    if (fragment->type != "moof") {
      next_ = fragment->end;
      continue;
    }
    auto data = box_at(in, fragment->end, size_);
    // Leaves next_ at the "moof", so the next look meets this fragment again once its data is
    // there.
    if (!data || data->type != "mdat") break;
    boxes_walk(in, fragment->body, fragment->end, [&](const Box& traf) {
      if (traf.type != "traf") return true;
      auto header = box_find(in, traf.body, traf.end, "tfhd");
      if (!header || read_at(in, header->body + 4, 4) != video_track_) return true;
      // A fragment whose durations cannot be read keeps the end known so far.
      if (auto end = fragment_end(in, traf, default_duration_, until_.value_or(0))) until_ = end;
      return false;
    });
    // Moves past the pair together with the update of until_; otherwise a fragment without a
    // decoding time would be added twice.
    next_ = data->end;
  }
  if (!until_) return std::nullopt;
  return static_cast<double>(*until_) / static_cast<double>(time_scale_);
}

}  // namespace qm::capture

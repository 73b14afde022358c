#pragma once
// How far an MP4 file has been written, read from its boxes in a few small
// reads: the recording a clip is cut from grows by one fragment at each
// keyframe, and a file a killed program was writing ends in a box cut short.
#include <cstdint>
#include <filesystem>
#include <optional>

namespace qm::capture {

// Follows a fragmented MP4 while it is written: each look reads only the
// fragments added since the last one.
class Mp4FragmentWatch {
 public:
  explicit Mp4FragmentWatch(std::filesystem::path path) : path_(std::move(path)) {}

  // The end of the video, in seconds of its decoding time, over the
  // fragments written whole so far (a fragment and the media data after
  // it); nothing before the movie header and the first fragment are.
  std::optional<double> video_written_until();
  // The file's size at the last look.
  std::uint64_t size_seen() const { return size_; }

 private:
  bool movie_read(std::istream& in, std::uint64_t size);

  std::filesystem::path path_;
  std::uint64_t size_ = 0;
  std::uint64_t next_ = 0;  // where the walk goes on
  bool movie_ = false;
  std::uint32_t video_track_ = 0;
  std::uint64_t time_scale_ = 0;
  std::uint64_t default_duration_ = 0;
  std::optional<std::uint64_t> until_;  // in the video's time scale
};

}  // namespace qm::capture

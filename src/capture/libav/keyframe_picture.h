#pragma once
// A clip's thumbnail from one keyframe the cut has in hand: the one picture
// decodes on its own, so the thumbnail costs a single frame's decoding
// instead of every frame from the last keyframe up to a moment.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "capture/libav/av_input.h"
#include "util/owned_threads.h"
#include "util/result.h"

extern "C" {
struct AVCodecParameters;
struct AVPacket;
}

namespace qm::capture {

// The keyframe `packet` of a stream of `parameters`, decoded, made 320
// pixels wide (the height in proportion, even) and written as a JPEG at
// `destination` (replaced when it exists).
Result<void> keyframe_picture_write(const AVCodecParameters& parameters, const AVPacket& packet,
                                    const std::filesystem::path& destination);

// keyframe_picture_write on a thread of its own, beside the copy that hands
// it keyframes: the picture is made while the copy goes on. Each `offer`
// replaces what was offered before; the thread makes the latest (one it
// already began is finished first, then the newer one made over it).
class KeyframePictureMaker {
 public:
  KeyframePictureMaker(const AVCodecParameters& parameters, std::filesystem::path destination);
  // Stops the thread without waiting for a picture.
  ~KeyframePictureMaker();
  KeyframePictureMaker(const KeyframePictureMaker&) = delete;
  KeyframePictureMaker& operator=(const KeyframePictureMaker&) = delete;

  void offer(const AVPacket& keyframe);
  // Waits for the picture of the last keyframe offered.
  Result<void> finish();

 private:
  void run();

  std::filesystem::path destination_;
  struct ParametersFree {
    void operator()(AVCodecParameters* p) const;
  };
  std::unique_ptr<AVCodecParameters, ParametersFree> parameters_;
  std::mutex mutex_;
  std::condition_variable changed_;
  AvPacket pending_;
  bool has_pending_ = false;
  bool closing_ = false;
  bool busy_ = false;
  std::optional<Result<void>> made_;
  ThreadOwner owner_{"clip thumbnail"};
  bool started_ = false;
};

}  // namespace qm::capture

#pragma once
// The recording's picture where the library would render it in software
// (Mesa's llvmpipe): there, drawing the captured picture into the scene and
// converting it cost the processor more than grabbing and encoding it, so
// the scene is left without a picture and this takes the game window (or
// the primary monitor) straight to the encoders. On its own thread, once a
// frame time: the picture through X shared memory, scaled and converted in
// one libswscale pass, the watermark blended in, and the frame handed to a
// video feed of the library (`ObsFeed`) that the recording's video encoder
// is bound to. The audio, the encoders, the muxer and its fragments stay the
// library's as before. Nothing is grabbed while no encoder takes the feed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "capture/obs_host/obs_context.h"
#include "capture/session/picture_fit.h"
#include "platform/x_picture_grab.h"
#include "util/owned_threads.h"
#include "util/result.h"

namespace qm::capture {

struct DirectCaptureSettings {
  // The game's top-level window; without one, `area` of the screen.
  std::optional<std::uint32_t> window;
  platform::XArea area;
  WideMode mode = WideMode::Scale;
  std::uint32_t width = 0, height = 0, fps = 30;
  bool watermark = true;
};

class DirectCapture {
 public:
  // Opens the feed and starts the thread ("capture-frames"). A picture that
  // cannot be grabbed (no X server, a window gone) is logged once and the
  // frames stay black or hold the last picture, as the scene's capture did.
  static Result<std::unique_ptr<DirectCapture>> start(ObsContext& context, const DirectCaptureSettings& settings);
  // Stops the thread before the feed closes.
  ~DirectCapture();
  DirectCapture(const DirectCapture&) = delete;
  DirectCapture& operator=(const DirectCapture&) = delete;

  const ObsFeed& feed() const;
  const DirectCaptureSettings& settings() const;
  // The size of the last picture grabbed; 0x0 before the first, or when
  // none could be.
  ObsSize picture_size() const;
  // Frames handed to the feed, repeats counted.
  std::uint64_t frames() const;

  struct Pump;

 private:
  explicit DirectCapture(std::shared_ptr<Pump> pump);
  std::shared_ptr<Pump> pump_;
  ThreadOwner threads_{"direct-capture"};
};

}  // namespace qm::capture

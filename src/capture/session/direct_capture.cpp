/*
 * Grabs pictures on a thread of its own, converts them and pushes them to a video feed at a fixed
 * rate. start prepares a Pump with the feed, the grab and the watermark, then hands it to the
 * thread, which runs until the destructor asks it to stop. The owner and the thread share the
 * Pump; after the start only the thread changes it, and the accessors read its progress through
 * atomics. A failed grab or watermark is logged and the frames go on, while a feed or thread that
 * cannot start fails the whole start.
 */
#include "capture/session/direct_capture.h"

#include <atomic>
#include <chrono>
#include <span>

#include "capture/session/capture_session.h"
#include "capture/session/nv12_frame.h"
#include "capture/session/picture_convert.h"
#include "capture/session/watermark_png.h"
#include "capture/session/watermark_stamp.h"

namespace qm::capture {

// What the thread works with; shared with it, so a thread that outlives a
// late stop still has it.
struct DirectCapture::Pump {
  DirectCaptureSettings settings;
  std::shared_ptr<ObsContext> context;
  ObsFeed feed;
  std::unique_ptr<platform::XPictureGrab> grab;
  PictureConverter converter;
  std::optional<WatermarkStamp> watermark;
  Nv12Frame frame;
  // Written by the capture thread and read by picture_size and frames from others, hence atomic.
  std::atomic<std::uint32_t> picture_width{0}, picture_height{0};
  std::atomic<std::uint64_t> frames{0};
  bool grab_failed = false;  // reported once until a picture comes again

  explicit Pump(const DirectCaptureSettings& s)
      : settings(s), converter(s.width, s.height, s.mode), frame(Nv12Frame::black(s.width, s.height)) {}

  void picture_refresh();
  void run();
};

namespace {

Result<std::unique_ptr<platform::XPictureGrab>> grab_open(const DirectCaptureSettings& settings) {
  if (settings.window) return platform::XPictureGrab::window(*settings.window);
  return platform::XPictureGrab::screen_area(settings.area);
}

std::uint64_t monotonic_ns(std::chrono::steady_clock::time_point at) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
}

}  // namespace

// The picture of now into the frame; on failure the frame keeps the last.
void DirectCapture::Pump::picture_refresh() {
  // Without a grab the frame stays as it was made, black, and run still pushes it.
  if (!grab) return;
  grab->request(0);
  auto picture = grab->collect(0);
  if (!picture) {
    if (!grab_failed) log::warn(kEngineTarget, "capture: no new picture ({}); the last one is shown", picture.error());
    grab_failed = true;
    return;
  }
  grab_failed = false;
  // Stored before the conversion, so the size is known even when converting fails.
  picture_width = picture->width;
  picture_height = picture->height;
  if (auto drawn = converter.convert({picture->pixels, picture->width, picture->height, picture->stride}, frame);
      !drawn) {
    log::warn(kEngineTarget, "capture: the picture could not be converted: {}", drawn.error());
    return;
  }
  // Only after a fresh conversion: blending again into a kept frame would lay the watermark over
  // itself.
  if (watermark) watermark->apply(frame);
}

// One frame a frame time, stamped with the time it stands for. A pass that
// comes late stands for every frame time it missed: the frame counts for
// them all, as the library repeats a frame it rendered late.
void DirectCapture::Pump::run() {
  using Clock = std::chrono::steady_clock;
  // A rate of 0 is taken as 1 to avoid dividing by zero; 30 fps gives 33333333 ns.
  const auto interval = std::chrono::nanoseconds(1'000'000'000LL / std::max<std::uint32_t>(settings.fps, 1));
  Clock::time_point next = Clock::now();
  for (;;) {
    const auto wait = next - Clock::now();
    if (wait > Clock::duration::zero() && this_thread_wait_for(wait)) return;
    // Needed beside the wait above, which is skipped when the pass is already late.
    if (this_thread_stop_requested()) return;
    const Clock::time_point due = next;
    const auto late = Clock::now() - due;
    // On time gives 1. At 30 fps, 70 ms late is two whole intervals, so the frame counts for 3.
    const auto count = static_cast<std::uint32_t>(1 + std::max<long long>(0, late / interval));
    // Counted from the due time, not from now, so small delays do not add up to drift.
    next = due + interval * count;
    // Comes after the schedule has moved on, so idle time is not made up with repeats once an
    // encoder takes the feed.
    if (!context->feed_active(feed)) continue;
    picture_refresh();
    // Stamped with the due time rather than the time of the push, which keeps the spacing even.
    // Frames the feed refuses are not counted.
    if (context->feed_push(feed, frame.view(), count, monotonic_ns(due))) frames += count;
  }
}

DirectCapture::DirectCapture(std::shared_ptr<Pump> pump) : pump_(std::move(pump)) {}

Result<std::unique_ptr<DirectCapture>> DirectCapture::start(ObsContext& context,
                                                            const DirectCaptureSettings& settings) {
  auto pump = std::make_shared<Pump>(settings);
  // The Pump holds the context too, so the library stays up while the thread may still use the
  // feed.
  pump->context = context.shared_from_this();
  pump->feed = TRY(context.feed_open({settings.width, settings.height, settings.fps, 1}));
  if (auto grab = grab_open(settings)) {
    pump->grab = std::move(*grab);
    log::info(kEngineTarget, "capture: X11 capture of {} through shared memory ({}), converted without the renderer",
              settings.window ? "the game window" : "the primary monitor", pump->grab->method());
  } else {
    log::warn(kEngineTarget, "capture: the X11 capture cannot start ({}); the picture stays empty", grab.error());
  }
  if (settings.watermark) {
    auto stamp = WatermarkStamp::from_png(kWatermarkPng, settings.width, settings.height);
    if (stamp) pump->watermark = std::move(*stamp);
    else log::warn(kEngineTarget, "capture: watermark overlay failed ({}); recording without it", stamp.error());
  }
  std::unique_ptr<DirectCapture> capture(new DirectCapture(pump));
  // Must come last: the thread uses the grab and the watermark without a lock. The lambda holds
  // its own reference to the Pump.
  TRY(capture->threads_.start("capture-frames", [pump] { pump->run(); }));
  return capture;
}

DirectCapture::~DirectCapture() {
  // The wait is bounded so that a stuck grab cannot block the stop for good; a thread still
  // running then keeps the Pump through its own reference.
  threads_.request_stop();
  (void)threads_.join_until(std::chrono::steady_clock::now() + std::chrono::seconds(3));
}

const ObsFeed& DirectCapture::feed() const { return pump_->feed; }
const DirectCaptureSettings& DirectCapture::settings() const { return pump_->settings; }
ObsSize DirectCapture::picture_size() const { return {pump_->picture_width.load(), pump_->picture_height.load()}; }
std::uint64_t DirectCapture::frames() const { return pump_->frames.load(); }

}  // namespace qm::capture

/*
 * Makes a small JPEG from a single keyframe: decode, scale to a fixed width, encode, write.
 * keyframe_picture_write does this on the calling thread, and KeyframePictureMaker runs it on a
 * thread of its own. offer leaves a keyframe in a one-place slot, run takes it from there, and
 * finish waits for the result; the slot, the flags and the result are shared under one mutex and
 * one condition variable. A newer offer replaces an older one, so finish reports on the latest
 * keyframe taken.
 */
#include "capture/libav/keyframe_picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "capture/libav/av_text.h"
#include "util/owned_threads.h"

namespace qm::capture {
namespace {

constexpr int kThumbnailWidth = 320;
// The JPEG quantiser the thumbnails have always been written with.
constexpr int kThumbnailQuality = 3;

struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScalerFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using Codec = std::unique_ptr<AVCodecContext, CodecFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;

Result<Frame> decode_one(const AVCodecParameters& parameters, const AVPacket& packet) {
  const AVCodec* decoder = avcodec_find_decoder(parameters.codec_id);
  if (!decoder) return Err("no decoder for the video");
  Codec context(avcodec_alloc_context3(decoder));
  // This also copies the extradata, where an MP4 keeps the parameter sets its packets do not
  // repeat.
  if (!context || avcodec_parameters_to_context(context.get(), &parameters) < 0) return Err("out of memory");
  // One picture gains nothing from more threads.
  context->thread_count = 1;
  if (const int code = avcodec_open2(context.get(), decoder, nullptr); code < 0)
    return Errf("the video decoder did not open: {}", av_error_text(code));
  if (const int code = avcodec_send_packet(context.get(), &packet); code < 0)
    return Errf("the keyframe did not decode: {}", av_error_text(code));
  // A null packet starts draining. Without it a decoder that reorders pictures may hold this one
  // back and ask for more input.
  avcodec_send_packet(context.get(), nullptr);
  Frame frame(av_frame_alloc());
  if (const int code = avcodec_receive_frame(context.get(), frame.get()); code < 0)
    return Errf("the keyframe gave no picture: {}", av_error_text(code));
  return frame;
}

Result<Frame> scaled(const AVFrame& picture) {
  // Keeps the proportions and rounds down to an even height, as 4:2:0 chroma covers two rows:
  // 1920x1080 gives 180, and 1366x768 gives 179, then 178. The product is made in 64 bits, and the
  // floors of 1 and 2 guard against a zero width and a flat picture.
  const int height = std::max(2, static_cast<int>(static_cast<long long>(kThumbnailWidth) * picture.height /
                                                  std::max(picture.width, 1)) & ~1);
  Frame out(av_frame_alloc());
  out->format = AV_PIX_FMT_YUVJ420P;
  out->width = kThumbnailWidth;
  out->height = height;
  if (av_frame_get_buffer(out.get(), 0) < 0) return Err("out of memory");
  // Scaled into the plain 4:2:0 layout at the full range, the layout the
  // JPEG encoder takes under its older name. Averaging areas costs the
  // least to set up and suits a picture made four times smaller.
  std::unique_ptr<SwsContext, ScalerFree> scaler(sws_alloc_context());
  if (!scaler) return Err("out of memory");
  SwsContext* s = scaler.get();
  // The ranges are set as options before the context is initialised, so limited-range video is
  // stretched to the full range that JPEG uses. A picture not marked as JPEG range counts as
  // limited.
  const bool options_set =
      av_opt_set_int(s, "srcw", picture.width, 0) >= 0 && av_opt_set_int(s, "srch", picture.height, 0) >= 0 &&
      av_opt_set_int(s, "src_format", picture.format, 0) >= 0 &&
      av_opt_set_int(s, "src_range", picture.color_range == AVCOL_RANGE_JPEG, 0) >= 0 &&
      av_opt_set_int(s, "dstw", out->width, 0) >= 0 && av_opt_set_int(s, "dsth", out->height, 0) >= 0 &&
      av_opt_set_int(s, "dst_format", AV_PIX_FMT_YUV420P, 0) >= 0 && av_opt_set_int(s, "dst_range", 1, 0) >= 0 &&
      av_opt_set_int(s, "sws_flags", SWS_AREA, 0) >= 0;
  if (!options_set || sws_init_context(s, nullptr, nullptr) < 0) return Err("the picture cannot be scaled");
  sws_scale(scaler.get(), picture.data, picture.linesize, 0, picture.height, out->data, out->linesize);
  return out;
}

Result<void> jpeg_write(const AVFrame& picture, const std::filesystem::path& destination) {
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!encoder) return Err("no JPEG encoder");
  Codec context(avcodec_alloc_context3(encoder));
  if (!context) return Err("out of memory");
  context->width = picture.width;
  context->height = picture.height;
  context->pix_fmt = AV_PIX_FMT_YUVJ420P;
  // The encoder needs a time base to open, though a lone picture has no timing.
  context->time_base = {1, 25};
  context->thread_count = 1;
  // This flag asks for a fixed quantiser in place of a bitrate target; the quality beside it is in
  // lambda units, hence the FF_QP2LAMBDA factor.
  context->flags |= AV_CODEC_FLAG_QSCALE;
  context->global_quality = FF_QP2LAMBDA * kThumbnailQuality;
  if (const int code = avcodec_open2(context.get(), encoder, nullptr); code < 0)
    return Errf("the JPEG encoder did not open: {}", av_error_text(code));
  // The clone shares the pixels but has its own fields, so the quality and time can be set while
  // the caller's picture stays const.
  Frame frame(av_frame_clone(&picture));
  frame->quality = context->global_quality;
  frame->pts = 0;
  if (avcodec_send_frame(context.get(), frame.get()) < 0) return Err("the picture did not encode");
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  // Each JPEG stands alone, so the packet is ready after one frame and no drain is needed.
  if (const int code = avcodec_receive_packet(context.get(), packet.get()); code < 0)
    return Errf("the picture did not encode: {}", av_error_text(code));
  // An existing file is overwritten, but a symbolic link as the last part of the path makes the
  // open fail.
  const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Errf("cannot write {}", destination.string());
  const ssize_t written = ::write(fd, packet->data, static_cast<std::size_t>(packet->size));
  ::close(fd);
  // A short write counts as a failure too, since the rest is not retried.
  if (written != packet->size) return Errf("cannot write {}", destination.string());
  return Ok();
}

}  // namespace

Result<void> keyframe_picture_write(const AVCodecParameters& parameters, const AVPacket& packet,
                                    const std::filesystem::path& destination) {
  Frame picture = TRY(decode_one(parameters, packet));
  Frame small = TRY(scaled(*picture));
  return jpeg_write(*small, destination);
}

void KeyframePictureMaker::ParametersFree::operator()(AVCodecParameters* p) const { avcodec_parameters_free(&p); }

// Copies the parameters before the thread starts, because run reads them without the lock. If the
// copy or the start fails, started_ stays false and finish makes the picture itself.
KeyframePictureMaker::KeyframePictureMaker(const AVCodecParameters& parameters, std::filesystem::path destination)
    : destination_(std::move(destination)), parameters_(avcodec_parameters_alloc()), pending_(av_packet_make()) {
  // The copy's stream may change beside the thread; the thread reads its own.
  if (parameters_ && avcodec_parameters_copy(parameters_.get(), &parameters) >= 0)
    started_ = owner_.start("clip thumbnail", [this] { run(); }).has_value();
}

// Drops a keyframe still waiting, but a picture already being made is completed before the join
// returns. The flag is set under the mutex so that run cannot miss it between its check and its
// wait.
KeyframePictureMaker::~KeyframePictureMaker() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    has_pending_ = false;
  }
  changed_.notify_all();
  owner_.request_stop();
  (void)owner_.join_until(std::chrono::steady_clock::time_point::max());
}

// Takes its own reference, so the caller may unref or reuse its packet at once.
void KeyframePictureMaker::offer(const AVPacket& keyframe) {
  {
    std::lock_guard lock(mutex_);
    av_packet_unref(pending_.get());
    if (av_packet_ref(pending_.get(), &keyframe) < 0) return;
    has_pending_ = true;
    // Clears an older result, so that finish waits for the picture of this keyframe.
    made_.reset();
  }
  changed_.notify_all();
}

Result<void> KeyframePictureMaker::finish() {
  std::unique_lock lock(mutex_);
  // With no thread, the latest offered keyframe is made here, on the caller's thread. The slot is
  // emptied first, so a second call reports that nothing was offered.
  if (!started_) {
    if (!has_pending_) return Err("no keyframe offered");
    if (!parameters_) return Err("out of memory");
    has_pending_ = false;
    return keyframe_picture_write(*parameters_, *pending_, destination_);
  }
  // The second half ends the wait when nothing was offered, which would otherwise last forever.
  // run clears busy_ and stores the result under one hold of the lock, so a finished picture is
  // not mistaken for that case.
  changed_.wait(lock, [&] { return made_.has_value() || (!has_pending_ && !busy_); });
  if (!made_) return Err("no keyframe offered");
  return *made_;
}

void KeyframePictureMaker::run() {
  AvPacket keyframe = av_packet_make();
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return has_pending_ || closing_; });
    if (closing_) return;
    av_packet_unref(keyframe.get());
    // The move leaves pending_ blank, ready for another offer while this keyframe is worked on.
    av_packet_move_ref(keyframe.get(), pending_.get());
    has_pending_ = false;
    busy_ = true;
    // Unlocked for the slow part so that offer does not wait for it; busy_ tells finish that a
    // picture is on its way.
    lock.unlock();
    Result<void> made = keyframe_picture_write(*parameters_, *keyframe, destination_);
    lock.lock();
    busy_ = false;
    // A newer keyframe offered meanwhile is made over this one.
    if (!has_pending_) made_ = std::move(made);
    // Wakes finish, which waits on the same condition variable as this loop.
    changed_.notify_all();
  }
}

}  // namespace qm::capture

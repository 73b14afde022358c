#include "capture/libav/keyframe_picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "capture/libav/av_text.h"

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
  if (!context || avcodec_parameters_to_context(context.get(), &parameters) < 0) return Err("out of memory");
  // One picture gains nothing from more threads.
  context->thread_count = 1;
  if (const int code = avcodec_open2(context.get(), decoder, nullptr); code < 0)
    return Errf("the video decoder did not open: {}", av_error_text(code));
  if (const int code = avcodec_send_packet(context.get(), &packet); code < 0)
    return Errf("the keyframe did not decode: {}", av_error_text(code));
  avcodec_send_packet(context.get(), nullptr);
  Frame frame(av_frame_alloc());
  if (const int code = avcodec_receive_frame(context.get(), frame.get()); code < 0)
    return Errf("the keyframe gave no picture: {}", av_error_text(code));
  return frame;
}

Result<Frame> scaled(const AVFrame& picture) {
  const int height = std::max(2, static_cast<int>(static_cast<long long>(kThumbnailWidth) * picture.height /
                                                  std::max(picture.width, 1)) & ~1);
  Frame out(av_frame_alloc());
  out->format = AV_PIX_FMT_YUVJ420P;
  out->width = kThumbnailWidth;
  out->height = height;
  if (av_frame_get_buffer(out.get(), 0) < 0) return Err("out of memory");
  std::unique_ptr<SwsContext, ScalerFree> scaler(
      sws_getContext(picture.width, picture.height, static_cast<AVPixelFormat>(picture.format), out->width,
                     out->height, AV_PIX_FMT_YUVJ420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler) return Err("the picture cannot be scaled");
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
  context->time_base = {1, 25};
  context->thread_count = 1;
  context->flags |= AV_CODEC_FLAG_QSCALE;
  context->global_quality = FF_QP2LAMBDA * kThumbnailQuality;
  if (const int code = avcodec_open2(context.get(), encoder, nullptr); code < 0)
    return Errf("the JPEG encoder did not open: {}", av_error_text(code));
  Frame frame(av_frame_clone(&picture));
  frame->quality = context->global_quality;
  frame->pts = 0;
  if (avcodec_send_frame(context.get(), frame.get()) < 0) return Err("the picture did not encode");
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  if (const int code = avcodec_receive_packet(context.get(), packet.get()); code < 0)
    return Errf("the picture did not encode: {}", av_error_text(code));
  const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return Errf("cannot write {}", destination.string());
  const ssize_t written = ::write(fd, packet->data, static_cast<std::size_t>(packet->size));
  ::close(fd);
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

}  // namespace qm::capture

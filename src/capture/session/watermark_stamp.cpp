/*
 * Turns a PNG into planes that can be blended straight into NV12 frames. `from_png` decodes the
 * picture once for its native size, works out its place and size in the frame, then decodes it
 * again at that size and converts it to luma and alpha per pixel, and a colour pair and mean alpha
 * per 2x2 block. `apply` only reads those planes, so one stamp serves any number of frames. Place
 * and size are kept even so that the stamp's blocks fall on the frame's own colour blocks.
 */
#include "capture/session/watermark_stamp.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <memory>

#include "capture/session/game_capture.h"

namespace qm::capture {
namespace {

// The FFmpeg free functions take the address of a pointer and null it; here that is the deleter's
// own parameter, which the `unique_ptr` has already given up.
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

// The PNG as straight (not premultiplied) RGBA of `width` x `height`.
Result<std::vector<std::uint8_t>> png_rgba(std::span<const std::uint8_t> png, std::uint32_t width,
                                           std::uint32_t height, std::uint32_t& native_width,
                                           std::uint32_t& native_height) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_PNG);
  if (!codec) return Err("no PNG decoder");
  std::unique_ptr<AVCodecContext, CodecFree> context(avcodec_alloc_context3(codec));
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  if (!context || !packet || !frame || avcodec_open2(context.get(), codec, nullptr) < 0)
    return Err("the PNG decoder did not open");
  // The packet gets its own buffer because decoders may read past the end of the data, and
  // `av_new_packet` allocates the padding for that.
  if (av_new_packet(packet.get(), static_cast<int>(png.size())) < 0) return Err("out of memory");
  std::copy(png.begin(), png.end(), packet->data);
  if (avcodec_send_packet(context.get(), packet.get()) < 0 || avcodec_receive_frame(context.get(), frame.get()) < 0)
    return Err("the watermark is no PNG the decoder reads");
  // The native size is reported whatever size was asked for, which lets a caller learn it from a
  // throwaway 1x1 decode.
  native_width = static_cast<std::uint32_t>(frame->width);
  native_height = static_cast<std::uint32_t>(frame->height);
  // Zero asks for the picture's own size in that direction.
  if (width == 0) width = native_width;
  if (height == 0) height = native_height;
  // One step both resizes and converts, since a PNG may decode to a palette, grey or RGB format
  // while the code below reads four bytes per pixel.
  SwsContext* scaler = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_RGBA,
                                      SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!scaler) return Err("no scaler for the watermark");
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  std::uint8_t* dest[4] = {rgba.data(), nullptr, nullptr, nullptr};
  // Rows are packed without padding, so pixel (x, y) starts at byte (y * width + x) * 4.
  const int dest_stride[4] = {static_cast<int>(width * 4), 0, 0, 0};
  sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, dest, dest_stride);
  sws_freeContext(scaler);
  return rgba;
}

// Rounds first and clamps after, so 254.6 gives 255 and -3 gives 0 instead of wrapping round.
std::uint8_t clamp_byte(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// Rec. 709, partial range.
std::uint8_t luma_of(const std::uint8_t* p) {
  // The weights add up to 1, so black gives 16 and white 16 + 219 = 235.
  return clamp_byte(16 + 219 * (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255);
}
// The weights add up to 0, so any grey gives 128; pure blue gives 128 + 112 = 240.
std::uint8_t blue_difference(double r, double g, double b) {
  return clamp_byte(128 + 224 * (-0.1146 * r - 0.3854 * g + 0.5 * b) / 255);
}
std::uint8_t red_difference(double r, double g, double b) {
  return clamp_byte(128 + 224 * (0.5 * r - 0.4542 * g - 0.0458 * b) / 255);
}

// The 127 rounds to nearest in integer division. Alpha 0 returns `under` and 255 returns `over`
// exactly; 100 under 200 at alpha 128 is 38427 / 255 = 150.
std::uint8_t blend(std::uint8_t under, std::uint8_t over, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((under * (255 - alpha) + over * alpha + 127) / 255);
}

}  // namespace

Result<WatermarkStamp> WatermarkStamp::from_png(std::span<const std::uint8_t> png, std::uint32_t frame_width,
                                                std::uint32_t frame_height) {
  std::uint32_t native_width = 0, native_height = 0;
  // Only the native size is wanted here, as the placement's scale is applied to it; the single
  // scaled pixel is thrown away.
  TRY(png_rgba(png, 1, 1, native_width, native_height));
  // Placed and scaled as the scene's item was, on a canvas of the frame's
  // size.
  const ObsSize frame{frame_width, frame_height};
  const ObsTransform placed = watermark_transform(frame, frame);
  WatermarkStamp stamp;
  // Clearing the lowest bit rounds down to even: 33 becomes 32.
  stamp.x_ = static_cast<std::uint32_t>(std::lround(placed.pos_x)) & ~1u;
  stamp.y_ = static_cast<std::uint32_t>(std::lround(placed.pos_y)) & ~1u;
  stamp.width_ = static_cast<std::uint32_t>(std::lround(native_width * placed.scale_x)) & ~1u;
  stamp.height_ = static_cast<std::uint32_t>(std::lround(native_height * placed.scale_y)) & ~1u;
  // Cut to what is left of the frame beyond the corner, again even: a frame 1921 wide with x 32
  // leaves 1889, so at most 1888. A corner outside the frame leaves 0, which the check below
  // refuses.
  stamp.width_ = std::min(stamp.width_, frame_width > stamp.x_ ? (frame_width - stamp.x_) & ~1u : 0u);
  stamp.height_ = std::min(stamp.height_, frame_height > stamp.y_ ? (frame_height - stamp.y_) & ~1u : 0u);
  if (stamp.width_ < 2 || stamp.height_ < 2) return Err("the frame has no room for the watermark");
  const std::vector<std::uint8_t> rgba = TRY(png_rgba(png, stamp.width_, stamp.height_, native_width, native_height));

  const std::uint32_t w = stamp.width_, h = stamp.height_;
  stamp.luma_.resize(std::size_t{w} * h);
  stamp.alpha_.resize(std::size_t{w} * h);
  for (std::size_t i = 0; i < stamp.luma_.size(); ++i) {
    stamp.luma_[i] = luma_of(&rgba[i * 4]);
    stamp.alpha_[i] = rgba[i * 4 + 3];
  }
  // Two bytes per block and w / 2 blocks per row make w bytes per row, interleaved blue then red
  // as in NV12.
  stamp.chroma_.resize(std::size_t{w} * (h / 2));
  stamp.chroma_alpha_.resize(std::size_t{w / 2} * (h / 2));
  for (std::uint32_t by = 0; by < h / 2; ++by)
    for (std::uint32_t bx = 0; bx < w / 2; ++bx) {
      // The block's colour weighted by each pixel's alpha.
      double r = 0, g = 0, b = 0, a = 0;
      for (std::uint32_t dy = 0; dy < 2; ++dy)
        for (std::uint32_t dx = 0; dx < 2; ++dx) {
          // The block's pixel in the packed picture: with w 8, by 1, bx 2, dy 0, dx 1 it is pixel
          // 2 * 8 + 5 = 21, byte 84.
          const std::uint8_t* p = &rgba[((std::size_t{by} * 2 + dy) * w + bx * 2 + dx) * 4];
          r += p[0] * p[3];
          g += p[1] * p[3];
          b += p[2] * p[3];
          a += p[3];
        }
      const std::size_t at = std::size_t{by} * w + bx * 2;
      // Dividing by the summed alpha keeps the hidden colour of transparent pixels out of the
      // edges. A fully transparent block has no sum to divide by and takes the neutral value.
      if (a > 0) {
        stamp.chroma_[at] = blue_difference(r / a, g / a, b / a);
        stamp.chroma_[at + 1] = red_difference(r / a, g / a, b / a);
      } else {
        stamp.chroma_[at] = stamp.chroma_[at + 1] = kNv12NeutralChroma;
      }
      // The mean over all four pixels: one opaque pixel among three clear ones gives 255 / 4,
      // rounded to 64.
      stamp.chroma_alpha_[std::size_t{by} * (w / 2) + bx] = clamp_byte(a / 4);
    }
  return stamp;
}

void WatermarkStamp::apply(Nv12Frame& frame) const {
  // A frame too small for the stamp is left untouched, since the loops below do no bounds checks
  // of their own.
  if (x_ + width_ > frame.width || y_ + height_ > frame.height) return;
  for (std::uint32_t row = 0; row < height_; ++row) {
    std::uint8_t* to = frame.luma_at(x_, y_ + row);
    const std::uint8_t* luma = &luma_[std::size_t{row} * width_];
    const std::uint8_t* alpha = &alpha_[std::size_t{row} * width_];
    for (std::uint32_t col = 0; col < width_; ++col)
      if (alpha[col]) to[col] = blend(to[col], luma[col], alpha[col]);
  }
  for (std::uint32_t row = 0; row < height_ / 2; ++row) {
    // The row is given in luma lines, two for each chroma row.
    std::uint8_t* to = frame.chroma_at(x_, y_ + row * 2);
    const std::uint8_t* chroma = &chroma_[std::size_t{row} * width_];
    const std::uint8_t* alpha = &chroma_alpha_[std::size_t{row} * (width_ / 2)];
    for (std::uint32_t col = 0; col < width_ / 2; ++col)
      if (alpha[col]) {
        // Both differences of a block share its one alpha.
        to[col * 2] = blend(to[col * 2], chroma[col * 2], alpha[col]);
        to[col * 2 + 1] = blend(to[col * 2 + 1], chroma[col * 2 + 1], alpha[col]);
      }
  }
}

}  // namespace qm::capture

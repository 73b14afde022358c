/*
 * Converts captured pictures into NV12 frames with a libswscale context that is kept between
 * calls. `convert` rebuilds the context, the placement and the black bars when the picture's size
 * changes, and otherwise goes straight to scaling. The frame's size and the wide mode are fixed at
 * construction, so the picture's size is the only thing that can make the cached state stale.
 */
#include "capture/session/picture_convert.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace qm::capture {

struct PictureConverter::Scaler {
  SwsContext* context = nullptr;
  ~Scaler() { sws_freeContext(context); }
};

PictureConverter::PictureConverter(std::uint32_t frame_width, std::uint32_t frame_height, WideMode mode)
    : width_(frame_width), height_(frame_height), mode_(mode), scaler_(std::make_unique<Scaler>()) {}

// Defined here because `unique_ptr` needs the complete `Scaler` to delete it, and the header only
// declares that type.
PictureConverter::~PictureConverter() = default;

namespace {

// Rec. 709 into the partial range, as the recording's streams are tagged
// and the library's own output converts.
void colour_setup(SwsContext* context) {
  // The current details are read first so that brightness, contrast and saturation pass through
  // unchanged; only the matrices and ranges are replaced. The 1 marks the source as full range,
  // the 0 the destination as partial.
  int* inverse = nullptr;
  int* table = nullptr;
  int source_range = 0, dest_range = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(context, &inverse, &source_range, &table, &dest_range, &brightness, &contrast,
                               &saturation) < 0)
    return;
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(context, bt709, 1, bt709, 0, brightness, contrast, saturation);
}

void fill_black(Nv12Frame& frame) {
  std::fill(frame.luma.begin(), frame.luma.end(), kNv12BlackLuma);
  std::fill(frame.chroma.begin(), frame.chroma.end(), kNv12NeutralChroma);
}

}  // namespace

Result<void> PictureConverter::convert(const CapturedPicture& picture, Nv12Frame& frame) {
  if (frame.width != width_ || frame.height != height_) return Err("the frame is not of the converter's size");
  // The last size is stored only once a scaler exists. After a failure the context is null, so the
  // next call tries again even for a picture of the same size.
  if (picture.width != last_width_ || picture.height != last_height_ || !scaler_->context) {
    fit_ = picture_fit(picture.width, picture.height, width_, height_, mode_);
    sws_freeContext(scaler_->context);
    scaler_->context = nullptr;
    if (fit_.src_width == 0) return Err("the picture is empty");
    // Bilinear, as the renderer sampled the captured picture into the scene.
    scaler_->context = sws_getContext(static_cast<int>(fit_.src_width), static_cast<int>(fit_.src_height),
                                      AV_PIX_FMT_BGR0, static_cast<int>(fit_.dst_width),
                                      static_cast<int>(fit_.dst_height), AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr,
                                      nullptr, nullptr);
    if (!scaler_->context) return Errf("no scaler for {}x{} to {}x{}", fit_.src_width, fit_.src_height,
                                       fit_.dst_width, fit_.dst_height);
    colour_setup(scaler_->context);
    last_width_ = picture.width;
    last_height_ = picture.height;
    // Later calls draw only inside the fitted rectangle, so the bars depend on the caller passing
    // a frame that still holds them.
    fill_black(frame);
  }
  // Skips the cropped rows and then four bytes per cropped pixel: src_x 320 moves the start by
  // 1280 bytes.
  const std::uint8_t* source[4] = {picture.pixels + std::size_t{fit_.src_y} * picture.stride + fit_.src_x * 4u,
                                   nullptr, nullptr, nullptr};
  const int source_stride[4] = {static_cast<int>(picture.stride), 0, 0, 0};
  std::uint8_t* dest[4] = {frame.luma_at(fit_.dst_x, fit_.dst_y), frame.chroma_at(fit_.dst_x, fit_.dst_y), nullptr,
                           nullptr};
  const int dest_stride[4] = {static_cast<int>(frame.linesize), static_cast<int>(frame.linesize), 0, 0};
  const int rows = sws_scale(scaler_->context, source, source_stride, 0, static_cast<int>(fit_.src_height), dest,
                             dest_stride);
  if (rows <= 0) return Err("the scaler converted nothing");
  return Ok();
}

}  // namespace qm::capture

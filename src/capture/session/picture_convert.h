#pragma once
// The captured picture (four bytes a pixel, blue first, the fourth byte not
// alpha) scaled and converted into a recording frame in one pass of
// libswscale, placed as `picture_fit` says; the bars around it stay black.
#include <cstdint>
#include <memory>

#include "capture/session/nv12_frame.h"
#include "capture/session/picture_fit.h"
#include "util/result.h"

namespace qm::capture {

struct CapturedPicture {
  const std::uint8_t* pixels = nullptr;
  std::uint32_t width = 0, height = 0, stride = 0;
};

class PictureConverter {
 public:
  PictureConverter(std::uint32_t frame_width, std::uint32_t frame_height, WideMode mode);
  ~PictureConverter();
  PictureConverter(const PictureConverter&) = delete;
  PictureConverter& operator=(const PictureConverter&) = delete;

  // Draws `picture` into `frame` (of the converter's size). A picture of
  // another size than the last one gets a new scaler and fresh black bars.
  Result<void> convert(const CapturedPicture& picture, Nv12Frame& frame);

  struct Scaler;

 private:
  std::uint32_t width_, height_;
  WideMode mode_;
  std::uint32_t last_width_ = 0, last_height_ = 0;
  PictureFit fit_;
  std::unique_ptr<Scaler> scaler_;
};

}  // namespace qm::capture

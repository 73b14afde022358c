#pragma once
// The watermark burnt into frames that the program converts itself: the
// picture decoded once, scaled to where the scene would have drawn it
// (`watermark_transform`), and blended over each frame's corner with its
// alpha.
#include <cstdint>
#include <span>
#include <vector>

#include "capture/session/nv12_frame.h"
#include "util/result.h"

namespace qm::capture {

class WatermarkStamp {
 public:
  // From PNG bytes, for frames of `frame_width` x `frame_height`.
  static Result<WatermarkStamp> from_png(std::span<const std::uint8_t> png, std::uint32_t frame_width,
                                         std::uint32_t frame_height);

  void apply(Nv12Frame& frame) const;

  std::uint32_t x() const { return x_; }
  std::uint32_t y() const { return y_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  std::uint32_t x_ = 0, y_ = 0, width_ = 0, height_ = 0;  // even
  // Per pixel: luma and alpha (0..255); per 2x2 block: blue and red
  // differences and the block's mean alpha.
  std::vector<std::uint8_t> luma_, alpha_, chroma_, chroma_alpha_;
};

}  // namespace qm::capture

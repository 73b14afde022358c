#pragma once
// Where a captured picture lands in the recording's frame, as the scene
// placed the game's item: whole and centred with black bars (Scale), or
// filling the frame with the overflow cut off evenly (Crop). Every edge and
// size is even, as the frame's half-size colour planes need.
#include <cstdint>

#include "capture/store/video_config.h"

namespace qm::capture {

struct PictureFit {
  // The part of the picture that is shown.
  std::uint32_t src_x = 0, src_y = 0, src_width = 0, src_height = 0;
  // Where it goes in the frame.
  std::uint32_t dst_x = 0, dst_y = 0, dst_width = 0, dst_height = 0;
  bool operator==(const PictureFit&) const = default;
};

// Nothing is shown of an empty picture (all sizes 0).
PictureFit picture_fit(std::uint32_t picture_width, std::uint32_t picture_height, std::uint32_t frame_width,
                       std::uint32_t frame_height, WideMode mode);

}  // namespace qm::capture

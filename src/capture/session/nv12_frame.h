#pragma once
// One recording frame in NV12, as the recording's encoders take it: a luma
// plane and a half-size plane of interleaved blue and red differences, in
// Rec. 709's partial range (16 is black).
#include <cstdint>
#include <vector>

#include "capture/obs_host/obs_library.h"

namespace qm::capture {

inline constexpr std::uint8_t kNv12BlackLuma = 16;
inline constexpr std::uint8_t kNv12NeutralChroma = 128;

struct Nv12Frame {
  std::uint32_t width = 0, height = 0;
  std::uint32_t linesize = 0;  // of both planes
  std::vector<std::uint8_t> luma, chroma;

  // A black frame of the size (even sizes).
  static Nv12Frame black(std::uint32_t width, std::uint32_t height);
  ObsFeedFrame view() const { return {{luma.data(), chroma.data()}, {linesize, linesize}}; }
  std::uint8_t* luma_at(std::uint32_t x, std::uint32_t y) { return luma.data() + std::size_t{y} * linesize + x; }
  // The chroma pair that covers pixel (x, y), x and y even.
  std::uint8_t* chroma_at(std::uint32_t x, std::uint32_t y) {
    return chroma.data() + std::size_t{y / 2} * linesize + x;
  }
};

inline Nv12Frame Nv12Frame::black(std::uint32_t width, std::uint32_t height) {
  Nv12Frame frame;
  frame.width = width;
  frame.height = height;
  // Rows aligned for the converter's vector stores.
  frame.linesize = (width + 63u) & ~63u;
  frame.luma.assign(std::size_t{frame.linesize} * height, kNv12BlackLuma);
  frame.chroma.assign(std::size_t{frame.linesize} * (height / 2), kNv12NeutralChroma);
  return frame;
}

}  // namespace qm::capture

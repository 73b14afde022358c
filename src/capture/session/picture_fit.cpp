/*
 * Computes which part of a picture is shown and where it lands in the frame, rounding sizes and
 * offsets down to even numbers.
 */
#include "capture/session/picture_fit.h"

#include <algorithm>
#include <cmath>

namespace qm::capture {
namespace {

std::uint32_t even_down(double value) {
  const auto whole = static_cast<std::uint32_t>(std::max(0.0, std::floor(value)));
  return whole & ~1u;
}

}  // namespace

PictureFit picture_fit(std::uint32_t pw, std::uint32_t ph, std::uint32_t fw, std::uint32_t fh, WideMode mode) {
  if (pw < 2 || ph < 2 || fw < 2 || fh < 2) return {};
  const double sx = static_cast<double>(fw) / pw, sy = static_cast<double>(fh) / ph;
  PictureFit fit;
  if (mode == WideMode::Crop) {
    // The larger ratio fills the frame: 2560x1080 into 1920x1080 gives scale 1, so 1920 columns
    // are shown from src_x 320.
    const double scale = std::max(sx, sy);
    fit.src_width = std::clamp(even_down(fw / scale + 0.5), 2u, pw & ~1u);
    fit.src_height = std::clamp(even_down(fh / scale + 0.5), 2u, ph & ~1u);
    fit.src_x = even_down((pw - fit.src_width) / 2.0);
    fit.src_y = even_down((ph - fit.src_height) / 2.0);
    fit.dst_width = fw & ~1u;
    fit.dst_height = fh & ~1u;
    return fit;
  }
  // The smaller ratio keeps everything visible: the same picture scales by 0.75 to 1920x810, and
  // the bar of 135 rows rounds down to dst_y 134.
  const double scale = std::min(sx, sy);
  fit.src_width = pw & ~1u;
  fit.src_height = ph & ~1u;
  fit.dst_width = std::clamp(even_down(pw * scale + 0.5), 2u, fw & ~1u);
  fit.dst_height = std::clamp(even_down(ph * scale + 0.5), 2u, fh & ~1u);
  fit.dst_x = even_down((fw - fit.dst_width) / 2.0);
  fit.dst_y = even_down((fh - fit.dst_height) / 2.0);
  return fit;
}

}  // namespace qm::capture

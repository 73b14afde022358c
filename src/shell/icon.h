#pragma once
// An image in straight (not premultiplied) RGBA, 4 bytes a pixel, rows from
// the top: the application's default window icon and the tray's icon.
#include <cstdint>
#include <vector>

namespace qm::shell {

struct IconImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  bool valid() const {
    return width > 0 && height > 0 && rgba.size() == static_cast<std::size_t>(width) * height * 4;
  }
};

}  // namespace qm::shell

#pragma once
// Pictures of the X screen copied through shared memory (MIT-SHM), for a
// capture that renders without graphics hardware: an area of the screen (a
// monitor), or one top-level window's own picture through the Composite
// extension, so that windows over it do not show. Where the server cannot
// name a window's picture (no Composite), the window's area of the screen
// is taken instead. The pointer is drawn in, as the screen shows it.
//
// A grab is asked for and collected later, so the X server copies while
// the caller renders: `request` starts the copy into one of two buffers,
// `collect` waits for it and lends the picture until the next request into
// that buffer.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "util/result.h"

namespace qm::platform {

struct XArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Four bytes a pixel in the server's 32-bit TrueColor order (blue, green,
// red, then a byte that is not alpha), rows of `stride` bytes, top row
// first.
struct XPicture {
  const std::uint8_t* pixels = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
};

class XPictureGrab {
 public:
  static constexpr std::size_t kBuffers = 2;

  // An area of the root window; it is clipped to the screen.
  static Result<std::unique_ptr<XPictureGrab>> screen_area(XArea area);
  // A top-level window, found again by its id at each grab.
  static Result<std::unique_ptr<XPictureGrab>> window(std::uint32_t window);
  ~XPictureGrab();
  XPictureGrab(const XPictureGrab&) = delete;
  XPictureGrab& operator=(const XPictureGrab&) = delete;

  // Starts the copy of the current picture into `buffer` (< kBuffers).
  void request(std::size_t buffer);
  // True once the server has answered the last request into `buffer` (or
  // there is none): collect() then does not wait. Never waits itself.
  bool answered(std::size_t buffer);
  // The picture of the last request into `buffer`; an error when there was
  // none or the server refused it (a window that is gone or unmapped).
  Result<XPicture> collect(std::size_t buffer);

  // How the window's picture is taken: "composite" or "screen area".
  const char* method() const;

  struct State;

 private:
  explicit XPictureGrab(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qm::platform

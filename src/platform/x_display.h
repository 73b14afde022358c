#pragma once
// The X display connection the capture library renders through, and what the
// display reports about its primary monitor. The capture library keeps using
// the connection from its own threads, so it stays open for as long as the
// library runs: its owner shares it with the library and closes it last.
#include <cstdint>
#include <memory>

#include "util/result.h"

namespace qm::platform {

struct MonitorMode {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // True when the size is the current mode of the monitor XRandR flags as
  // primary; false when it is the whole X screen (no monitor is flagged, as
  // under Xvfb, or the server has no RandR).
  bool primary_output = false;
  // Where the monitor lies on the X screen.
  std::int32_t x = 0;
  std::int32_t y = 0;
  // Its number among the screen's monitors as the capture library's screen
  // capture counts them: the RandR 1.5 monitor list, or with an older
  // server the CRTCs of the screen resources. 0 for the whole screen.
  std::uint32_t index = 0;
};

class XDisplay {
 public:
  // `name` null: the display $DISPLAY names. Fails with a text naming the
  // display when no X server answers.
  static Result<std::shared_ptr<XDisplay>> open(const char* name = nullptr);
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // The Xlib `Display*`, for libraries that take it as an opaque pointer.
  void* native() const { return display_; }

  // Physical pixels of the primary monitor's current mode (not scaled).
  MonitorMode primary_monitor() const;

 private:
  explicit XDisplay(void* display) : display_(display) {}
  void* display_;
};

}  // namespace qm::platform

#pragma once
// "quillmarsh_x11_capture": a video source of our own for machines where the
// library renders in software. The library's window capture needs a graphics
// card to turn a window's picture into a texture (it shows black under
// Mesa's llvmpipe), and its screen capture goes through sRGB decoding and
// blending that a software renderer pays for on every pixel. This one copies
// the picture through shared memory and has it drawn as it is.
//
// Settings: `window`, the X id of a top-level window (its own picture,
// through the Composite extension); or, with no window, `x`, `y`, `width`
// and `height`, an area of the screen (the primary monitor).
#include "capture/obs_host/obs_library.h"

namespace qm::capture {

inline constexpr const char* kX11CaptureSourceId = "quillmarsh_x11_capture";

const ObsVideoSourceType& x11_capture_source_type();

}  // namespace qm::capture

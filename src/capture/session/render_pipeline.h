#pragma once
// How the library composes the picture when no graphics hardware renders
// it. A software renderer (Mesa's llvmpipe) pays for every pixel of every
// pass on the processor: composing the scene at the monitor's size and
// then the 36-tap Lanczos scale to the output cost several times what the
// H.264 encoder does, and the library falls behind and repeats frames.
// There the scene is composed at the output size: the capture item is
// scaled into it as it is drawn, and the library skips its own scale pass.
// (Colour conversion stays on the renderer: with it off, this library
// records black frames over OpenGL.)
#include <filesystem>

#include "capture/obs_host/obs_library.h"
#include "platform/gpu_adapter.h"

namespace qm::capture {

// True when the library will render in software: Mesa is told to
// (LIBGL_ALWAYS_SOFTWARE), or the kernel lists no graphics card backed by
// a hardware device, so no driver but the software one can serve.
bool software_rendering_expected(const std::filesystem::path& drm_root = platform::kDrmClassRoot);

// The video settings for a software renderer: the base size is the output
// size; the rest as given.
ObsVideoSettings software_render_settings(ObsVideoSettings settings);

}  // namespace qm::capture

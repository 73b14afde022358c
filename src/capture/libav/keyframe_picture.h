#pragma once
// A clip's thumbnail from one keyframe the cut has in hand: the one picture
// decodes on its own, so the thumbnail costs a single frame's decoding
// instead of every frame from the last keyframe up to a moment.
#include <filesystem>

#include "util/result.h"

extern "C" {
struct AVCodecParameters;
struct AVPacket;
}

namespace qm::capture {

// The keyframe `packet` of a stream of `parameters`, decoded, made 320
// pixels wide (the height in proportion, even) and written as a JPEG at
// `destination` (replaced when it exists).
Result<void> keyframe_picture_write(const AVCodecParameters& parameters, const AVPacket& packet,
                                    const std::filesystem::path& destination);

}  // namespace qm::capture

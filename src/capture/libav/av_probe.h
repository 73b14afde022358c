#pragma once
// What an MP4 holds, read inside the program: its streams as the probe of
// the ffmpeg program reads them back from an MP4 (each audio title from its
// handler name) and its frame rate and length from its own movie header.
#include <filesystem>

#include "capture/ffmpeg/probe.h"
#include "util/result.h"

extern "C" {
struct AVFormatContext;
}

namespace qm::capture {

// The streams of `context`, with the length and frame rate of `path`.
MediaProbe av_streams_probe(const AVFormatContext& context, const std::filesystem::path& path);

Result<MediaProbe> av_probe(const std::filesystem::path& path);

}  // namespace qm::capture

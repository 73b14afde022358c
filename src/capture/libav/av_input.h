#pragma once
// A media file opened for reading by libavformat, and an MP4 being written,
// each closed with its value. Paths are always files: "file:" goes first so
// no name is read as another protocol.
#include <filesystem>
#include <memory>

#include "util/result.h"

extern "C" {
struct AVFormatContext;
struct AVPacket;
}

namespace qm::capture {

struct AvInputClose {
  void operator()(AVFormatContext* context) const;
};
using AvInput = std::unique_ptr<AVFormatContext, AvInputClose>;

// The file with its streams described from its header alone (an MP4's movie
// header gives every codec's parameters; no packet is read for them).
Result<AvInput> av_input_open(const std::filesystem::path& path);

struct AvOutputClose {
  void operator()(AVFormatContext* context) const;
};
using AvOutput = std::unique_ptr<AVFormatContext, AvOutputClose>;

// An MP4 muxer for `path`, its file not opened yet.
Result<AvOutput> av_mp4_output(const std::filesystem::path& path);
// Opens the file and writes the header with libavformat options as
// "key=value" pairs ("movflags=+faststart").
Result<void> av_output_begin(AVFormatContext& output, const std::filesystem::path& path, const char* options);
// Writes the index and closes the file.
Result<void> av_output_end(AVFormatContext& output);

struct AvPacketFree {
  void operator()(AVPacket* packet) const;
};
using AvPacket = std::unique_ptr<AVPacket, AvPacketFree>;
AvPacket av_packet_make();

}  // namespace qm::capture

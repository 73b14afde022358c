#pragma once
// "quillmarsh_mp4_output": the continuous recording's output, an encoded
// output of our own that writes the library's H.264 and AAC packets into a
// fragmented MP4 file with libavformat, inside this process.
//
// The library's "ffmpeg_muxer" does the same through a helper program that
// it feeds through a pipe; the helper that ships with libobs 29 can hang at
// its own end: its writing thread reads the shutdown flag before it locks
// its buffer and may then clear the wake-up that carried the shutdown, and
// waits for ever. The library's encoder thread then waits for the helper,
// the recording never signals its stop, and the library cannot shut down.
// Writing the file here leaves no helper to wait for (and no shell to start
// it through).
//
// Settings, as the library's muxer takes them: `path`, the file, and
// `muxer_settings`, libavformat options as "key=value" pairs separated by
// spaces (the movflags that make the file fragmented). Audio tracks carry
// their encoder's name as title and handler name.
namespace qm::capture {

inline constexpr const char* kRecordingOutputType = "quillmarsh_mp4_output";

// Registers the output type with the running library (once per start).
void mp4_output_register();

}  // namespace qm::capture

#pragma once
// What the fake engine writes at StartRecording: a real fragmented MP4 made
// once per test binary by the real ffmpeg, four seconds of 160x120 video
// with a keyframe every half second and one audio track.
#include <string>

#include "capture/clip_store_fixture.h"
#include "capture/ffmpeg/ffmpeg_fixture.h"

namespace qm::capture::testing {

inline const std::string& prepared_recording_bytes() {
  static qm::test::TempDir dir;
  static const std::string bytes = [] {
    const fs::path path = dir.path() / "prepared.mp4";
    generate({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=30", "-f", "lavfi", "-i", "sine=f=330", "-t", "4",
              "-map", "0", "-map", "1", "-c:v", "libx264", "-preset", "ultrafast", "-g", "15", "-c:a", "aac",
              "-movflags", "frag_keyframe+empty_moov+default_base_moof", path.string()});
    return read_file(path);
  }();
  return bytes;
}

}  // namespace qm::capture::testing

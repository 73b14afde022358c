#pragma once
// A stretch of a recording copied into a clip file inside the program, as
// the ffmpeg program's stream copy does it ("-ss" before the input, "-t",
// every stream, "+faststart"): from the keyframe before the start, with the
// frames before the start kept for decoding and hidden by the clip's edit
// list, each stream ending where its decoding time reaches the length. With
// B-frames that keeps a frame or two past the end, which ffmpeg shows and
// this cut hides the same way: the clip shows exactly its stretch. The
// recording may still be growing: what part of the stretch exists is
// copied. Its thumbnail comes from a keyframe of the stretch, decoded alone
// on a thread of its own while the copy goes on.
#include <filesystem>
#include <optional>

#include "capture/ffmpeg/probe.h"
#include "util/result.h"

namespace qm::capture {

struct ClipCopyRequest {
  std::filesystem::path source;
  double start = 0;
  double duration = 0;
  std::filesystem::path destination;
  // The keyframe the thumbnail shows is the one nearest this time into the
  // clip among those shown in it; none: no thumbnail.
  std::optional<double> thumbnail_at;
  std::filesystem::path thumbnail;
};

struct ClipCopied {
  // The clip's streams as a probe of it reads them (each audio title from
  // its handler name), its frame rate and length from its own header.
  MediaProbe written;
  // "thumbnail failed for …" with the reason when no picture was written.
  Result<void> thumbnail = Ok();
};

// Fails with "source recording not found: <path>" when the source is not
// there, or with what libavformat said; a destination written in part and
// the thumbnail are then removed.
Result<ClipCopied> clip_copy(const ClipCopyRequest& request);

}  // namespace qm::capture

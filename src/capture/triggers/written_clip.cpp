/*
 * Turns part of a recording into a finished clip file, or reads a clip that already exists, and
 * reports its length, streams and thumbnail path. clip_write tries the in-process cut first and
 * falls back to ffmpeg, and both write under the staged name. The final rename comes last, so the
 * written name never shows a half-made clip. A missing thumbnail never fails a clip.
 */
#include "capture/triggers/written_clip.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "capture/ffmpeg/clip_cut.h"
#include "capture/ffmpeg/thumbnail.h"
#include "capture/libav/clip_copy.h"
#include "capture/store/capture_settings.h"
#include "capture/triggers/triggers_log.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

fs::path thumbnail_of(std::string_view stem) { return clip_thumbs_dir() / (std::string(stem) + ".jpg"); }

// Turns a thumbnail failure into an empty path and a warning, so the clip itself still counts as
// written.
std::optional<std::string> thumbnail_kept(const Result<void>& made, const fs::path& thumbnail) {
  if (made) return utf8_lossy(thumbnail.native());
  log::warn(kTriggersTarget, "auto-capture: thumbnail failed: {}", made.error());
  return std::nullopt;
}

}  // namespace

WrittenClip written_clip_read(const fs::path& clip_path, std::string_view stem, double requested,
                              const ThumbnailTime& thumbnail_time) {
  const fs::path thumbnail = thumbnail_of(stem);
  WrittenClip clip;
  clip.duration = requested;
  ThumbnailRun run = clip_thumbnail_and_probe(clip_path, thumbnail_time(requested), thumbnail);
  if (run.probe) {
    // The probed length replaces the requested one and must be read before the probe is moved
    // away. With 30 seconds requested and 12 probed, the duration becomes 12, and a failed
    // thumbnail is tried again at thumbnail_time(12) if that differs from thumbnail_time(30).
    if (run.probe->duration) clip.duration = *run.probe->duration;
    clip.probe = std::move(run.probe);
  }
  // A recording whose end was not on disk yet gives a shorter clip than
  // asked for; the frame is then looked for within what was written.
  if (!run.thumbnail && clip.duration < requested)
    if (const double inside = thumbnail_time(clip.duration); inside != thumbnail_time(requested))
      run.thumbnail = clip_thumbnail_extract(clip_path, inside, thumbnail);
  clip.thumbnail_path = thumbnail_kept(run.thumbnail, thumbnail);
  return clip;
}

namespace {

Result<WrittenClip> cut_in_process(const fs::path& recording, double start, double duration, const fs::path& file,
                                   const fs::path& thumbnail, const ThumbnailTime& thumbnail_time) {
  ClipCopied copied = TRY(clip_copy({recording, start, duration, file, thumbnail_time(duration), thumbnail}));
  WrittenClip clip;
  clip.duration = copied.written.duration.value_or(duration);
  clip.probe = std::move(copied.written);
  // The probe gets the same length as the clip, so the two agree even when the copy reported none.
  clip.probe->duration = clip.duration;
  clip.thumbnail_path = thumbnail_kept(copied.thumbnail, thumbnail);
  return clip;
}

Result<WrittenClip> cut_by_ffmpeg(const fs::path& recording, double start, double duration, const fs::path& file,
                                  std::string_view stem, const ThumbnailTime& thumbnail_time) {
  TRY(clip_cut(recording, start, duration, file));
  return written_clip_read(file, stem, duration, thumbnail_time);
}

}  // namespace

Result<WrittenClip> clip_write(const fs::path& recording, double start, double duration, const ClipStagedNames& names,
                               std::string_view stem, const ThumbnailTime& thumbnail_time) {
  const fs::path thumbnail = thumbnail_of(stem);
  // Starts as an error so that a Matroska recording, which skips the block below, goes straight to
  // the ffmpeg cut.
  Result<WrittenClip> clip = Err("a Matroska recording is cut by ffmpeg");
  if (!is_matroska(recording)) {
    clip = cut_in_process(recording, start, duration, names.writing, thumbnail, thumbnail_time);
    // With the recording gone ffmpeg would have nothing to read either, so the first error is the
    // one returned.
    if (!clip && !fs::exists(recording)) return clip;
    if (!clip) log::debug(kTriggersTarget, "auto-capture: cut in the program failed ({}); cutting with ffmpeg", clip.error());
  }
  if (!clip) clip = cut_by_ffmpeg(recording, start, duration, names.writing, stem, thumbnail_time);
  std::error_code ignored;
  if (clip && std::rename(names.writing.c_str(), names.written.c_str()) != 0)
    clip = Errf("cannot rename {}: {}", names.writing.string(), std::strerror(errno));
  // Reached by a failed cut and by a failed rename. The thumbnail is made before the rename, so it
  // has to go as well; the error code overload keeps a failing removal from throwing over the
  // error in `clip`.
  if (!clip) {
    fs::remove(names.writing, ignored);
    fs::remove(thumbnail, ignored);
  }
  return clip;
}

}  // namespace qm::capture

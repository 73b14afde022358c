#include "capture/triggers/written_clip.h"

#include <system_error>

#include "capture/ffmpeg/clip_cut.h"
#include "capture/ffmpeg/thumbnail.h"
#include "capture/store/capture_settings.h"
#include "capture/triggers/triggers_log.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

fs::path thumbnail_of(std::string_view stem) { return clip_thumbs_dir() / (std::string(stem) + ".jpg"); }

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

Result<WrittenClip> clip_write(const fs::path& recording, double start, double duration, const fs::path& clip_path,
                               std::string_view stem, const ThumbnailTime& thumbnail_time) {
  const fs::path thumbnail = thumbnail_of(stem);
  const double asked = thumbnail_time(duration);
  Result<CutWithThumbnail> run = Err("a Matroska recording is cut alone");
  if (!is_matroska(recording)) {
    run = clip_cut_with_thumbnail(recording, start, duration, clip_path, asked, thumbnail);
    if (!run) log::debug(kTriggersTarget, "auto-capture: cut with thumbnail failed ({}); cutting alone", run.error());
  }
  if (!run) {
    if (auto cut = clip_cut(recording, start, duration, clip_path); !cut) {
      std::error_code ignored;
      fs::remove(thumbnail, ignored);
      return Unexpected(cut.error());
    }
    return written_clip_read(clip_path, stem, duration, thumbnail_time);
  }

  WrittenClip clip;
  // The header was written by the ffmpeg that just ran; should it still be
  // unreadable, ffmpeg is asked.
  clip.duration = run->written.duration ? *run->written.duration : media_duration_probe(clip_path).value_or(duration);
  clip.probe = std::move(run->written);
  clip.probe->duration = clip.duration;
  // The frame was read from the recording; it is the clip's own only if the
  // clip reaches it. Otherwise, or when the recording gave none, it is taken
  // from the clip itself.
  Result<void> frame = std::move(run->thumbnail);
  if (!frame || asked >= clip.duration)
    frame = clip_thumbnail_extract(clip_path, thumbnail_time(clip.duration), thumbnail);
  clip.thumbnail_path = thumbnail_kept(frame, thumbnail);
  return clip;
}

}  // namespace qm::capture

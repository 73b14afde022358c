/*
 * Carries one highlight window from filter to stored clip, leaving at the first step that skips or
 * fails. The cheap checks come before anything touches the disk; then a file name is claimed, a
 * growing recording is waited for, and the cut is written under staged names built from the
 * claimed stem. Only a successful cut reaches the insert, whose outcome becomes the result.
 */
#include "capture/triggers/highlight_clip_save.h"

#include <system_error>

#include "capture/store/capture_settings.h"
#include "capture/triggers/clip_insert_and_prune.h"
#include "capture/triggers/clip_name.h"
#include "capture/triggers/triggers_log.h"
#include "capture/triggers/written_clip.h"
#include "store/app_store.h"
#include "store/highlight_prefs.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

// Without settings the threshold is 0, which any score of 0 or more meets.
double min_clip_impact(const ClipSaving& saving) {
  return saving.settings ? store::highlight_social_prefs_get(*saving.settings).first.minClipImpact : 0.0;
}

// Past the window's end by a few frames: the file's decoding times run a
// little behind the pictures' own.
constexpr double kReachMargin = 0.1;
// Shorter than asked by more than a frame at the lowest rate a recording is
// made at.
constexpr double kOneFrameAtLeast = 1.0 / 15;

ClipSaveOutcome extract_failed(std::string error) {
  log::warn(kTriggersTarget, "auto-capture: highlight extract failed: {}", error);
  return ClipSaveOutcome::failed(std::move(error));
}

}  // namespace

ClipSaveOutcome highlight_clip_save(const ClipSaving& saving, const fs::path& recording,
                                    const HighlightWindow& window, std::string_view match_id,
                                    std::optional<std::uint32_t> hero_id, const std::optional<std::string>& game_mode,
                                    const std::optional<std::string>& match_mode, const Clock& clock,
                                    RecordingGrowth growth, const ReachBounds& reach) {
  const double start = window_clip_start(window);
  const double duration = window.end - start;
  // Written as a negation so that a duration that is not a number is skipped too.
  if (!(duration > 0)) return ClipSaveOutcome::skipped();

  if (window.smart && !highlight_produces_clip(window, min_clip_impact(saving))) {
    log::info(kTriggersTarget, "auto-capture: clip score {} below min-impact filter; skipped", window.score);
    return ClipSaveOutcome::skipped();
  }

  SaveSteps steps;
  const fs::path clips_dir = capture_dir_resolve() / "clips";
  std::error_code ignored;
  // The error can be ignored here: in a folder that does not exist, claiming the name fails and is
  // reported.
  fs::create_directories(clips_dir, ignored);

  auto name = clip_name_reserve(clips_dir, clip_id_part(match_id), clock.unix_ms());
  if (!name) return extract_failed(name.error());
  // A finished recording gains nothing by waiting. When the wait falls short the cut still goes
  // ahead with what is there, and the length check after it reports a short clip.
  if (growth == RecordingGrowth::Growing) {
    if (std::optional<double> held = recording_reach_wait(recording, window.end + kReachMargin, reach))
      log::debug(kTriggersTarget, "auto-capture: the recording holds {:.2f} s of the {:.2f} s the clip needs", *held,
                 window.end);
    steps.mark("wait for the recording");
  }
  const ClipStagedNames names = clip_staged_names(clips_dir, name->stem, ClipKind::Highlight);
  // The thumbnail time is passed as a function because it depends on a length that is not known
  // before the cut.
  auto written = clip_write(recording, start, duration, names, name->stem,
                            [&](double length) { return clip_thumbnail_time(window.anchor, start, length); });
  if (!written) {
    // The name was claimed empty before the cut; no row will ever point at
    // it.
    fs::remove(name->path, ignored);
    return extract_failed(written.error());
  }
  steps.mark("cut and thumbnail");
  // For an anchor of 100, a pre-roll of 10 and an end of 115, the clip starts at 90 and asks for
  // 25 s; the warning comes below about 24.93 s. The short clip is stored all the same.
  if (written->duration < duration - kOneFrameAtLeast)
    log::warn(kTriggersTarget, "auto-capture: clip {} is {:.2f} s of the {:.2f} s asked: the recording held no more",
              name->stem, written->duration, duration);
  return clip_insert_and_prune(saving, names, *written, start, window, match_id, hero_id, game_mode, match_mode, clock,
                               steps);
}

}  // namespace qm::capture

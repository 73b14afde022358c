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

double min_clip_impact(const shell::AppHandle& app) {
  auto settings = app.state<store::AppStore>();
  return settings ? store::highlight_social_prefs_get(*settings).first.minClipImpact : 0.0;
}

ClipSaveOutcome extract_failed(std::string error) {
  log::warn(kTriggersTarget, "auto-capture: highlight extract failed: {}", error);
  return ClipSaveOutcome::failed(std::move(error));
}

}  // namespace

ClipSaveOutcome highlight_clip_save(const shell::AppHandle& app, const fs::path& recording,
                                    const HighlightWindow& window, std::string_view match_id,
                                    std::optional<std::uint32_t> hero_id, const std::optional<std::string>& game_mode,
                                    const std::optional<std::string>& match_mode, const Clock& clock) {
  const double start = window_clip_start(window);
  const double duration = window.end - start;
  if (!(duration > 0)) return ClipSaveOutcome::skipped();

  if (window.smart && !highlight_produces_clip(window, min_clip_impact(app))) {
    log::info(kTriggersTarget, "auto-capture: clip score {} below min-impact filter; skipped", window.score);
    return ClipSaveOutcome::skipped();
  }

  SaveSteps steps;
  const fs::path clips_dir = capture_dir_resolve() / "clips";
  std::error_code ignored;
  fs::create_directories(clips_dir, ignored);

  auto name = clip_name_reserve(clips_dir, clip_id_part(match_id), clock.unix_ms());
  if (!name) return extract_failed(name.error());
  auto written = clip_write(recording, start, duration, name->path, name->stem,
                            [&](double length) { return clip_thumbnail_time(window.anchor, start, length); });
  if (!written) {
    // The name was claimed empty before ffmpeg ran; whatever is there now
    // is ours and no row will ever point at it.
    fs::remove(name->path, ignored);
    return extract_failed(written.error());
  }
  steps.mark("cut and thumbnail");
  return clip_insert_and_prune(app, name->path, *written, start, window, match_id, hero_id, game_mode, match_mode,
                               clock, steps);
}

}  // namespace qm::capture

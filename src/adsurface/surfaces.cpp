/*
 * Applies the interface's reports to the ad views and keeps the record the consent watcher copies.
 * Each report is counted, then applied under the surfaces lock, inside which consent_slot is read,
 * in keeping with the manager's lock order. A visible report places the view, loads its page if
 * needed and shows it; a hidden one hides it. Surfaces are not created here, and a report for an
 * absent one succeeds without effect. Click routing shares nothing with this: its limit is one for
 * the whole process.
 */
#include "adsurface/surfaces.h"

#include <chrono>
#include <map>
#include <mutex>

#include "adsurface/consent_watch.h"
#include "adsurface/frame_url.h"
#include "diag/log.h"
#include "platform/opener.h"
#include "platform/url_parse.h"
#include "platform/url_scheme.h"
#include "util/thread.h"
#include "util/time.h"

namespace qm::adsurface {
namespace {

constexpr std::string_view kTarget = QM_TARGET("adsurface");
constexpr std::uint32_t kLoggedReports = 5;
constexpr auto kClickthroughSpacing = std::chrono::seconds(1);

bool is_slot(const std::string& slot) { return slot == kAdSlots[0] || slot == kAdSlots[1]; }

// Reports come as often as the page lays out: only the first few of each
// slot text are logged.
std::uint32_t report_count_next(const std::string& slot) {
  static std::mutex mutex;
  static std::map<std::string, std::uint32_t> ad_report_counts;
  std::lock_guard lock(mutex);
  auto& count = ad_report_counts[slot];
  // Stops at the maximum, since wrapping to 0 would start the logging again.
  if (count < UINT32_MAX) ++count;
  return count;
}

// Once per process and not per slot: the first slot found missing uses up the message for the
// other.
void log_no_surface_once(const std::string& slot) {
  static std::once_flag once;
  std::call_once(once, [&] {
    log::info(kTarget, "ad_surface_update({}): no surface (ads disabled or precreate failed) — ignoring reports", slot);
  });
}

Result<void> follow_report(AdSurfaceManager& manager, const std::string& slot, const AdRect& rect, bool visible) {
  if (!is_slot(slot)) return Errf("unknown ad surface slot: {}", slot);
  return manager.surfaces.with([&](std::map<std::string, AdSurface>& surfaces) -> Result<void> {
    bool in_consent = manager.consent_slot.get() == slot;
    auto found = surfaces.find(slot);
    if (visible) {
      // A visible report with a side under 1, such as 300x0, is accepted but leaves the recorded
      // rectangle and visibility as they were.
      if (rect.w < 1 || rect.h < 1) return Ok();
      if (found == surfaces.end()) {
        log_no_surface_once(slot);
        return Ok();
      }
      AdSurface& surface = found->second;
      // Recorded even while the slot is enlarged, because restore puts the view back at this
      // rectangle.
      surface.rect = rect;
      surface.visible = true;
      if (!in_consent) TRY(ad_surface_place(*surface.webview, rect));
      if (!surface.loaded) {
        std::string url = ad_frame_url(slot);
        if (auto parsed = platform::url_parse(url); !parsed) return Errf("bad frame url: {}", parsed.error());
        TRY(surface.webview->navigate(url));
        // Set only after the navigation was accepted, so a failed load is tried again at the next
        // visible report.
        surface.loaded = true;
        log::info(kTarget, "ad surface {}: frame loaded at {}x{}", slot, rect.w, rect.h);
      }
      return surface.webview->show();
    }
    if (found == surfaces.end()) return Ok();
    AdSurface& surface = found->second;
    surface.visible = false;
    // A hidden report may carry an empty rectangle; the last usable one is then kept.
    if (rect.w >= 1 && rect.h >= 1) surface.rect = rect;
    return surface.webview->hide();
  });
}

}  // namespace

Result<void> ad_surface_place(shell::ChildView& view, const AdRect& rect) {
  TRY(view.move_to(rect.x, rect.y));
  return view.resize(rect.w, rect.h);
}

Result<void> ad_surface_update(AdSurfaceManager& manager, const std::string& slot, const AdRect& rect, bool visible) {
  std::uint32_t count = report_count_next(slot);
  if (count <= kLoggedReports) {
    log::info(kTarget, "ad_surface_update({}) #{}: rect {},{} {}x{} visible={}", slot, count, rect.x,
              rect.y, rect.w, rect.h, visible);
  }
  auto followed = follow_report(manager, slot, rect, visible);
  if (!followed) log::warn(kTarget, "ad_surface_update({}) failed: {}", slot, followed.error());
  return followed;
}

void ad_surface_close(AdSurfaceManager& manager) {
  QM_ASSERT_MAIN_THREAD();
  // Takes the whole map out at once, so the views are closed without the lock held and a later
  // report finds no surface.
  std::map<std::string, AdSurface> surfaces = manager.surfaces.take();
  for (auto& [slot, surface] : surfaces) {
    if (!surface.webview) continue;
    // A failed close is logged and the loop goes on, so one view cannot keep the others open.
    if (auto closed = surface.webview->close(); !closed) log::warn(kTarget, "ad surface {}: close failed: {}", slot, closed.error());
  }
  manager.consent_slot.put(std::nullopt);
}

void ad_clickthrough_route(const std::string& url, bool user_gesture) {
  static std::mutex mutex;
  static std::optional<MonoTime> last_routed;
  if (!platform::is_web_url(url)) return;
  // Checked before the time limit, so a popup without a click does not use up the second a real
  // click needs.
  if (!user_gesture) {
    log::debug(kTarget, "ad popup without a user gesture not routed: {}", url);
    return;
  }
  {
    std::lock_guard lock(mutex);
    MonoTime now = mono_now();
    // A click that comes too soon does not move the mark: of clicks at 0, 0.6 and 1.2 seconds, the
    // first and third are routed.
    if (last_routed && now - *last_routed < kClickthroughSpacing) return;
    last_routed = now;
  }
  platform::open_or_report(url, [](std::string error) {
    log::warn(kTarget, "failed to route ad clickthrough to system browser: {}", error);
  });
}

void ad_surface_watch_start(AdSurfaceManager& manager, ConsentPassSource parts) {
  // The exchange tests and sets in one step, so of two simultaneous callers just one starts the
  // watcher.
  if (manager.watcher_started.exchange(true)) return;
  // The watcher runs for the whole process; a thread that cannot start
  // leaves the surfaces without consent dialogs and nothing else.
  log::thread_started(kTarget, "ad-consent-poll",
                      ad_surface_watcher(manager, std::move(parts)).start(manager.threads, "ad-consent-poll"));
}

}  // namespace qm::adsurface

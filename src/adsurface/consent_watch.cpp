/*
 * Lets an ad page ask for a larger view through the fragment of its address, with the manager's
 * consent_slot as the state between passes. A pass copies the surfaces under their lock, releases
 * it, then reads each view's address on the main thread. A request for consent leads to enlarge,
 * an end marker from the enlarged slot leads to restore, and either one ends the pass. Each view
 * step blocks the pass until the main thread has answered.
 */
#include "adsurface/consent_watch.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "adsurface/frame_url.h"
#include "adsurface/surfaces.h"
#include "diag/log.h"
#include "platform/url_parse.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "util/decimal.h"
#include "util/time.h"

namespace qm::adsurface {
namespace {

constexpr std::string_view kTarget = QM_TARGET("adsurface");
constexpr auto kPassPeriod = std::chrono::seconds(1);

struct SnapshotEntry {
  // Weak, so a snapshot does not keep a closed view alive; later steps of the pass then find
  // nothing to act on.
  std::weak_ptr<shell::ChildView> webview;
  std::string slot;
  AdRect rect;
  bool visible = false;
};

// Runs `body` with the view on the main thread and waits for it; nothing
// when the view or the main loop is gone.
template <typename T>
std::optional<T> on_main(const shell::MainLoop& main, const std::weak_ptr<shell::ChildView>& weak,
                         std::function<std::optional<T>(shell::ChildView&)> body) {
  auto done = std::make_shared<std::promise<std::optional<T>>>();
  auto answer = done->get_future();
  bool posted = main.run_on_main([weak, body = std::move(body), done] {
    // Locked on the main thread and held while `body` runs, so the view cannot be destroyed
    // halfway through.
    auto view = weak.lock();
    // Answered for a closed view too, since the pass is blocked on the future.
    done->set_value(view ? body(*view) : std::nullopt);
  });
  // A refused post will never answer, so waiting on the future would not end.
  if (!posted) return std::nullopt;
  return answer.get();
}

// For steps whose failure changes nothing: a view closed meanwhile refuses
// them, and there is nothing left to move, show or hide.
void on_main_ignored(const shell::MainLoop& main, const std::weak_ptr<shell::ChildView>& weak,
                     std::function<void(shell::ChildView&)> body) {
  (void)on_main<bool>(main, weak, [body = std::move(body)](shell::ChildView& view) -> std::optional<bool> {
    body(view);
    return true;
  });
}

void navigate_if_valid(const shell::MainLoop& main, const std::weak_ptr<shell::ChildView>& view, std::string url) {
  // An address that does not parse leaves the view on its present page. This can happen because
  // ad_frame_url takes a configured base as it is.
  if (!platform::url_parse(url)) return;
  on_main_ignored(main, view, [url](shell::ChildView& v) { (void)v.navigate(url); });
}

void set_consent_slot(AdSurfaceManager& manager, std::optional<std::string> slot) {
  manager.consent_slot.put(std::move(slot));
}

// Wall-clock time, because the value is stored and compared in later runs, where a steady clock's
// reading would mean nothing.
std::int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void enlarge(const ConsentPassParts& parts, AdSurfaceManager& manager, const SnapshotEntry& entry) {
  const shell::MainLoop& main = parts.main;
  std::int64_t now = now_seconds();
  // Written before anything is shown, so a dialog that fails or is never answered still counts as
  // the try for this interval.
  if (parts.store) (void)store::settings_set(*parts.store, kConsentAttemptKey, std::to_string(now));
  auto scale = on_main<double>(main, entry.webview, [](shell::ChildView& v) -> std::optional<double> {
    auto value = v.window_scale_factor();
    return value ? std::optional(*value) : std::nullopt;
  });
  auto size = on_main<std::pair<double, double>>(main, entry.webview,
                                                 [](shell::ChildView& v) -> std::optional<std::pair<double, double>> {
                                                   auto value = v.window_inner_size_physical();
                                                   return value ? std::optional(*value) : std::nullopt;
                                                 });
  AdRect dialog = consent_rect(scale, size);
  log::info(kTarget, "ad consent: enlarging {} to {}x{} for the CMP dialog", entry.slot, dialog.w,
            dialog.h);
  // Set before the view is moved. From here on follow_report records the page's rectangles without
  // applying them; a report already running on the main thread finishes before the placement
  // posted below, so the dialog's size wins.
  set_consent_slot(manager, entry.slot);
  on_main_ignored(main, entry.webview, [dialog](shell::ChildView& v) { (void)ad_surface_place(v, dialog); });
  navigate_if_valid(main, entry.webview, ad_frame_url(entry.slot) + "&mode=consent");
}

void restore(const shell::MainLoop& main, AdSurfaceManager& manager, const SnapshotEntry& entry,
             const std::string& marker, const std::vector<SnapshotEntry>& snapshot) {
  log::info(kTarget, "ad consent: {} on {} — restoring surfaces", marker, entry.slot);
  // Cleared first, so that reports arriving from now on move the view again.
  set_consent_slot(manager, std::nullopt);
  navigate_if_valid(main, entry.webview, ad_frame_url(entry.slot));
  // Still the interface's rectangle and not the dialog's, because enlarge does not write to the
  // surface's record.
  AdRect rect = entry.rect;
  bool visible = entry.visible;
  on_main_ignored(main, entry.webview, [rect, visible](shell::ChildView& v) {
    (void)ad_surface_place(v, rect);
    // The interface may have hidden the slot while the dialog was open.
    if (!visible) (void)v.hide();
  });
  for (const auto& other : snapshot) {
    if (other.slot != entry.slot) navigate_if_valid(main, other.webview, ad_frame_url(other.slot));
  }
}

}  // namespace

// With a stored time of 1,000,000 the next try is allowed from 1,604,800 on, and refused at
// 1,604,799.
bool consent_attempt_allowed(const std::optional<std::string>& stored, std::int64_t now) {
  if (now < 0) return false;
  std::uint64_t last = stored ? parse_unsigned_decimal(*stored).value_or(0) : 0;
  auto current = static_cast<std::uint64_t>(now);
  // A stored time ahead of the clock counts as no time passed; the unsigned subtraction would
  // otherwise wrap to a huge value and allow the dialog.
  std::uint64_t since = last > current ? 0 : current - last;
  return since >= static_cast<std::uint64_t>(kConsentInterval);
}

// Converts to logical pixels, then centres a box of at most 760 by 600. For 1920x1080 at scale
// 1.25 the window is 1536 by 864, which gives w 760, h 600, x 388 and y 132.
AdRect consent_rect(std::optional<double> scale, std::optional<std::pair<double, double>> physical_size) {
  // The lower bound keeps a zero or negative scale out of the divisions below.
  double factor = std::max(scale.value_or(1.0), 0.1);
  double W = 1536, H = 864;
  if (physical_size) {
    W = physical_size->first / factor;
    H = physical_size->second / factor;
  }
  AdRect rect;
  // The minimum of 320 wins over the window's size: in a 300x200 window the box is 320 by 320 at
  // (0, 40) and reaches past the edges.
  rect.w = std::max(std::min(W - 40, 760.0), 320.0);
  rect.h = std::max(std::min(H - 80, 600.0), 320.0);
  rect.x = std::max((W - rect.w) / 2, 0.0);
  rect.y = std::max((H - rect.h) / 2, 40.0);
  return rect;
}

void ad_consent_pass(AdSurfaceManager& manager, const ConsentPassParts& parts) {
  std::vector<SnapshotEntry> snapshot;
  // Only copying happens under the lock. The steps below wait for the main thread, where
  // follow_report takes this same lock, so holding it across them could deadlock.
  manager.surfaces.with([&](const std::map<std::string, AdSurface>& surfaces) {
    for (const auto& [slot, surface] : surfaces) snapshot.push_back({surface.webview, slot, surface.rect, surface.visible});
  });
  std::optional<std::string> consent_slot = manager.consent_slot.get();
  for (const auto& entry : snapshot) {
    auto address = on_main<std::string>(parts.main, entry.webview, [](shell::ChildView& v) -> std::optional<std::string> {
      auto url = v.current_url();
      return url ? std::optional(*url) : std::nullopt;
    });
    if (!address) continue;
    auto parsed = platform::url_parse(*address);
    if (!parsed || !parsed->fragment) continue;
    const std::string& marker = *parsed->fragment;
    if (marker == "qm-needs-consent") {
      // One dialog at a time, and none for a slot the interface has hidden.
      if (consent_slot || !entry.visible) continue;
      auto stored = parts.store ? store::settings_get(*parts.store, kConsentAttemptKey) : std::nullopt;
      if (!consent_attempt_allowed(stored, now_seconds())) continue;
      enlarge(parts, manager, entry);
      // The snapshot and consent_slot copy are out of date once a slot was enlarged, so the other
      // slots wait for the next pass.
      return;
    }
    if (marker == "qm-consent-done" || marker == "qm-consent-timeout") {
      // An empty consent_slot differs from every slot name, so an end marker without an open
      // dialog is ignored as well.
      if (consent_slot != entry.slot) continue;
      restore(parts.main, manager, entry, marker, snapshot);
      return;
    }
  }
}

RepeatingTask ad_surface_watcher(AdSurfaceManager& manager, ConsentPassSource parts) {
  // The task is the manager's: its end cancels the task and waits for a
  // pass that runs, so a pass never outlives the manager.
  return RepeatingTask::paced(
      [&manager, parts = std::move(parts)]() -> std::optional<RepeatingTask::Pause> {
        // An empty `parts` function is treated like one that answers nothing, and the watcher
        // ends.
        auto now = parts ? parts() : std::nullopt;
        if (!now) return std::nullopt;
        ad_consent_pass(manager, *now);
        return kPassPeriod;
      },
      kPassPeriod)
      .runs(RepeatingTask::Runs::on_pool);
}

}  // namespace qm::adsurface

#pragma once
// The consent watcher ("ad-consent-poll"): once a second it reads where
// every ad surface's page is. A visible frame that asks for consent is
// enlarged to a dialog-sized rectangle in the middle of the window and
// reloaded in consent mode, at most once in seven days; when the frame says
// the dialog is done or timed out, the surface goes back where the
// interface placed it and every surface reloads its normal frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "adsurface/manager.h"
#include "shell_interface/main_loop.h"
#include "util/repeating_task.h"

namespace qm::store {
class AppStore;
}

namespace qm::adsurface {

inline constexpr std::int64_t kConsentInterval = 604'800;  // seconds
inline constexpr std::string_view kConsentAttemptKey = "ads_consent_attempt_ts";

// Whether a consent dialog may be tried at `now` (seconds since 1970; a
// clock before 1970 never allows one), given the stored time of the last
// try (unparsable or missing: 0).
bool consent_attempt_allowed(const std::optional<std::string>& stored, std::int64_t now);

// The dialog's rectangle for the window's scale factor and inner size in
// physical pixels, either of which may be unknown.
AdRect consent_rect(std::optional<double> scale, std::optional<std::pair<double, double>> physical_size);

// What one pass works with: the main loop the surfaces' views are read and
// moved on, and the store that keeps the time of the last consent dialog
// (none: a dialog is never tried).
struct ConsentPassParts {
  shell::MainLoop main;
  std::shared_ptr<store::AppStore> store;
};

// Asked before each pass, so what it hands over is held only during that
// pass; nothing once the application is gone.
using ConsentPassSource = std::function<std::optional<ConsentPassParts>()>;

// One pass over the manager's surfaces; acts on at most one of them.
void ad_consent_pass(AdSurfaceManager& manager, const ConsentPassParts& parts);

// The watcher: a pass a second over `manager`, whose task it is, for as
// long as `parts` answers. A pass waits on the main loop, so it runs on the
// blocking pool.
RepeatingTask ad_surface_watcher(AdSurfaceManager& manager, ConsentPassSource parts);

}  // namespace qm::adsurface

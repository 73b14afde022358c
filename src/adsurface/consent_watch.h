#pragma once
// The consent watcher ("ad-consent-poll"): once a second it reads where
// every ad surface's page is. A visible frame that asks for consent is
// enlarged to a dialog-sized rectangle in the middle of the window and
// reloaded in consent mode, at most once in seven days; when the frame says
// the dialog is done or timed out, the surface goes back where the
// interface placed it and every surface reloads its normal frame.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "adsurface/manager.h"
#include "shell_interface/app_handle.h"
#include "util/repeating_task.h"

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

// One pass over the surfaces; acts on at most one of them.
void ad_consent_pass(const shell::AppHandle& app);

// The watcher: a pass a second for as long as the application lives (it
// holds the application only during a pass). A pass waits on the main loop,
// so it runs on the blocking pool.
RepeatingTask ad_surface_watcher(std::weak_ptr<shell::AppHost> app);

}  // namespace qm::adsurface

#pragma once
// What the main window needs of the ad surfaces: closing them, routing
// their clicks to the browser, and the consent poll.
#include <string>

#include "adsurface/manager.h"
#include "handle/app_handle.h"

namespace qm::adsurface {

// Closes and forgets every surface.
void ad_surface_close(const shell::AppHandle& app);

// A surface's new-window request: http and https go to the browser; the
// new window is always refused.
void ad_clickthrough_route(const shell::AppHandle& app, const std::string& url);

// The consent poll: one pass a second on the main loop for as long as the
// application and its ad-surface manager live. The consent frames a pass
// watches come with the ad provider's pages; until those are wired a pass
// has nothing to look at.
void ad_surface_watch_start(const shell::AppHandle& app);

}  // namespace qm::adsurface

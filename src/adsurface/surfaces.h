#pragma once
// What the main window needs of the ad surfaces: closing them, routing
// their clicks to the browser, and the consent poll's thread.
#include <string>

#include "adsurface/manager.h"
#include "handle/app_handle.h"

namespace qm::adsurface {

// Closes and forgets every surface. Main thread.
void ad_surface_close(const shell::AppHandle& app);

// A surface's new-window request: http and https go to the browser; the
// new window is always refused.
void ad_clickthrough_route(const shell::AppHandle& app, const std::string& url);

// The "ad-consent-poll" body. The consent frames it watches come with the
// ad provider's pages; until those are wired there is nothing to poll.
void ad_surface_watch(shell::AppHandle app);

}  // namespace qm::adsurface

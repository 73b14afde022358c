#pragma once
// The ad surfaces' own operations: following the interface's reports,
// placing a surface, routing its clicks to the browser, closing them all,
// and starting the consent watcher.
#include <string>

#include "adsurface/consent_watch.h"
#include "adsurface/manager.h"
#include "util/result.h"

namespace qm::adsurface {

// Moves the view to (x, y), then sizes it; the first failure's text.
Result<void> ad_surface_place(shell::ChildView& view, const AdRect& rect);

// One report of the interface (main thread): counted and, for the first five
// of each slot text, logged; then the surface follows it. The error text is
// also logged as a WARN.
Result<void> ad_surface_update(AdSurfaceManager& manager, const std::string& slot, const AdRect& rect, bool visible);

// Closes and forgets every surface and ends a consent enlargement.
void ad_surface_close(AdSurfaceManager& manager);

// A surface's new-window request. Only a page the user clicked may open
// the browser, at most once a second, and only for http and https; the new
// window is always refused.
void ad_clickthrough_route(const std::string& url, bool user_gesture);

// Starts "ad-consent-poll" once per manager, its passes working with what
// `parts` hands over.
void ad_surface_watch_start(AdSurfaceManager& manager, ConsentPassSource parts);

}  // namespace qm::adsurface

#pragma once
// Managed state of the ad surfaces: child web views over the interface's
// two ad slots, none unless the user enabled them; the slot enlarged for a
// consent dialog; whether the consent watcher runs.
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/child_view.h"
#include "util/locked.h"
#include "util/owned_threads.h"

namespace qm::adsurface {

inline constexpr const char* kAdSlots[] = {"med_rect", "sky"};

// Logical pixels from the top-left corner of the main window's content.
struct AdRect {
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const AdRect&, const AdRect&) = default;
};

struct AdSurface {
  std::shared_ptr<shell::ChildView> webview;
  AdRect rect;
  bool visible = false;
  // The frame page was loaded (the view starts at about:blank); never
  // cleared while the surface lives.
  bool loaded = false;
};

struct AdSurfaceManager {
  // By slot name; taken before consent_slot, never the other way.
  Locked<std::map<std::string, AdSurface>> surfaces;
  Locked<std::optional<std::string>> consent_slot;
  std::atomic<bool> watcher_started{false};
  // The consent watcher's task ("ad-consent-poll").
  ThreadOwner threads{"ad-surfaces"};
};

}  // namespace qm::adsurface

#pragma once
// Managed state of the ad surfaces: hidden child web views over the
// interface's ad slots, none unless the user enabled them.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "shell/child_view.h"

namespace qm::adsurface {

struct AdSurface {
  std::shared_ptr<shell::ChildView> view;
  shell::Rect rect;
  bool visible = false;
  std::string consent = "unknown";
};

struct AdSurfaceManager {
  std::mutex mutex;
  std::map<std::string, AdSurface> slots;  // by slot name
  std::atomic<bool> consent_poll_started{false};
};

}  // namespace qm::adsurface

#pragma once
// Managed state of the ad surfaces: nothing is created unless enabled.
#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace qm::adsurface {

struct AdSurfaceManager {
  std::mutex mutex;
  std::map<std::string, std::string> slots;  // slot name to surface window label
  std::atomic<bool> consent_poll_started{false};
};

}  // namespace qm::adsurface

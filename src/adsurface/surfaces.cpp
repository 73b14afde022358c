#include "adsurface/surfaces.h"

#include "diag/log.h"
#include "platform/opener.h"

namespace qm::adsurface {
namespace {
constexpr std::string_view kTarget = QM_TARGET("adsurface");
}  // namespace

void ad_surface_close(const shell::AppHandle& app) {
  auto manager = app.state<AdSurfaceManager>();
  if (!manager) return;
  std::map<std::string, AdSurface> slots;
  {
    std::lock_guard lock(manager->mutex);
    slots.swap(manager->slots);
  }
  for (auto& [slot, surface] : slots) {
    if (!surface.view) continue;
    if (auto closed = surface.view->close(); !closed) log::warn(kTarget, "ad surface {}: close failed: {}", slot, closed.error());
  }
}

void ad_clickthrough_route(const shell::AppHandle& app, const std::string& url) {
  if (auto opened = platform::open_url(url); !opened)
    log::warn(kTarget, "failed to route ad clickthrough to system browser: {}", opened.error());
}

void ad_surface_watch(shell::AppHandle app) {}

}  // namespace qm::adsurface

#include "adsurface/surfaces.h"

#include "diag/log.h"
#include "platform/opener.h"
#include "platform/url_scheme.h"
#include "util/thread.h"

namespace qm::adsurface {
namespace {
constexpr std::string_view kTarget = QM_TARGET("adsurface");
}  // namespace

void ad_surface_close(const shell::AppHandle& app) {
  QM_ASSERT_MAIN_THREAD();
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
  auto report = [](std::string error) { log::warn(kTarget, "failed to route ad clickthrough to system browser: {}", error); };
  if (!platform::is_web_url(url)) {
    report("only http and https addresses are opened");
    return;
  }
  platform::open_or_report(url, report);
}

namespace {

constexpr auto kConsentPollPeriod = std::chrono::seconds(1);

void ad_surface_watch_arm(std::weak_ptr<shell::AppHost> weak_host, std::weak_ptr<AdSurfaceManager> weak_manager) {
  auto host = weak_host.lock();
  if (!host) return;
  shell::AppHandle(host).run_on_main_after(kConsentPollPeriod, [weak_host, weak_manager] {
    if (!weak_manager.lock()) return;
    ad_surface_watch_arm(weak_host, weak_manager);
  });
}

}  // namespace

void ad_surface_watch_start(const shell::AppHandle& app) {
  ad_surface_watch_arm(app.host(), app.state<AdSurfaceManager>());
}

}  // namespace qm::adsurface

#include "adsurface/commands.h"

#include "adsurface/surfaces.h"

namespace qm::adsurface {

using commands::CommandContext;

void register_ad_surface_commands(commands::CommandTable& table) {
  // On the main thread, where the surfaces' views live.
  table.inline_("ad_surface_update", [](CommandContext& c) -> Result<Json> {
    auto manager = TRY(c.state<AdSurfaceManager>("manager"));
    std::string slot = TRY(c.arg<std::string>("slot"));
    AdRect rect;
    rect.x = TRY(c.arg<double>("x"));
    rect.y = TRY(c.arg<double>("y"));
    rect.w = TRY(c.arg<double>("w"));
    rect.h = TRY(c.arg<double>("h"));
    bool visible = TRY(c.arg<bool>("visible"));
    if (!c.window().label.empty() && !c.app().get_window(c.window().label))
      return Err("the calling window is gone");
    TRY(ad_surface_update(*manager, slot, rect, visible));
    return Json(nullptr);
  });
}

}  // namespace qm::adsurface

/*
 * Takes the page's `ad_surface_update` call to the surface manager. The codec turns the call's
 * arguments into a SurfacePlacement, the handler checks that the calling window still exists, and
 * the report goes on to the function of the same name in surfaces.cpp, whose result becomes the
 * command's own. No state is kept here between calls.
 */
#include "adsurface/commands.h"

#include "adsurface/surfaces.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "util/record_table.h"

namespace qm::adsurface {
namespace {

using commands::CommandContext;

// Where the page wants one slot's surface, in its window's coordinates.
struct SurfacePlacement {
  std::string slot;
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
  bool visible = false;
};

// Built on the first call and returned by reference from then on. The quoted names are the page's
// side of the contract: a member can be renamed freely, a quoted name cannot.
const record::Codec& codec_for(record::Tag<SurfacePlacement>) {
  static const record::RecordCodec codec("AdSurfacePlacement", {
                                                                   record::required<&SurfacePlacement::slot>("slot"),
                                                                   record::required<&SurfacePlacement::x>("x"),
                                                                   record::required<&SurfacePlacement::y>("y"),
                                                                   record::required<&SurfacePlacement::w>("w"),
                                                                   record::required<&SurfacePlacement::h>("h"),
                                                                   record::required<&SurfacePlacement::visible>("visible"),
                                                               });
  return codec;
}

// A caller with an empty window label skips the lookup; a labelled one must still have its window,
// or the report ends in an error before a surface is touched.
Result<void> surface_update(CommandContext& c, const SurfacePlacement& args, AdSurfaceManager& manager) {
  if (!c.window().label.empty() && !c.app().get_window(c.window().label)) return Err("the calling window is gone");
  // The numbers pass through unchecked: follow_report deals with unknown slots and with sides
  // under 1.
  return ad_surface_update(manager, args.slot, AdRect{args.x, args.y, args.w, args.h}, args.visible);
}

}  // namespace

void register_ad_surface_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem ads(table, commands::owners::kFriendsQuests);
  // On the main thread, where the surfaces' views live.
  ads.command({"ad_surface_update", Declared::Inline, Mode::Inline, {"manager"}}, surface_update);
}

}  // namespace qm::adsurface

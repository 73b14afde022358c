#include "buildlab/commands.h"

#include <optional>

#include "buildlab/catalog/catalog_cache.h"
#include "buildlab/mod/surface.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "reader/commands/player_sheet.h"
#include "reader/reader.h"
#include "store/app_store.h"
#include "util/record_table.h"

namespace qm::buildlab {
namespace {

// What the sheet is computed from, copied out of the reader under its lock.
struct SurfaceInputs {
  std::optional<reader::LivePlayer> player;
  std::vector<AbilityUpgradeState> upgrades;
  std::vector<StatViewerValue> stat_viewer;
};

SurfaceInputs surface_inputs_read(reader::GameReader& reader, std::int32_t slot) {
  reader::PlayerSheetInputs read = reader::player_sheet_read(reader, slot);
  SurfaceInputs inputs;
  inputs.player = std::move(read.player);
  for (const auto& u : read.upgrades)
    inputs.upgrades.push_back({static_cast<std::int32_t>(u.item_id), u.tier, u.packed});
  for (auto& v : read.stat_viewer)
    inputs.stat_viewer.push_back({std::move(v.value_type), v.value, v.source_modifier_id});
  return inputs;
}

// Which player's sheet: a negative slot is the local player.
struct SurfaceSlot {
  std::int32_t slot = 0;
};
const record::Codec& codec_for(record::Tag<SurfaceSlot>) {
  static const record::RecordCodec codec("SurfaceSlot", {record::required<&SurfaceSlot::slot>("slot")});
  return codec;
}

}  // namespace

void register_buildlab_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem lab(table, commands::owners::kCommandDispatcher);
  // The interface calls this right after storing a new catalog; the next use
  // of the build lab reads it.
  lab.command({"buildlab_reload_catalog", Declared::Sync, Mode::Sync, {"bl"}},
              [](commands::CommandContext&, commands::NoArgs, BuildLabState& state) -> Result<void> {
                buildlab_catalog_clear(state);
                return Ok();
              });

  // Reads game memory under the reader's lock, then computes with no lock
  // held.
  lab.command({"buildlab_surface", Declared::Inline, Mode::Blocking, {"reader", "store", "bl"}},
              [](commands::CommandContext&, const SurfaceSlot& args, reader::GameReader& reader, store::AppStore& store,
                 BuildLabState& state) -> Result<Json> {
                const std::int32_t slot = args.slot;
                const auto catalog = buildlab_catalog_get(state, store);
                if (!catalog) return Json{{"error", "catalog not loaded"}};
                const SurfaceInputs inputs = surface_inputs_read(reader, slot);
                if (!inputs.player) return Json{{"error", "no such player"}, {"slot", slot}};
                return buildlab_surface_compute(*inputs.player, inputs.upgrades, inputs.stat_viewer, *catalog);
              });
}

}  // namespace qm::buildlab

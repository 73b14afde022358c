/*
 * Gathers the subsystems' commands into one table and adds what sits between them: two commands of
 * the dispatcher itself and the callbacks that lead from the reader to the hotkey gate and the
 * hero overlay. app_run fills the table before the application is built and before the managed
 * state exists. Handlers and callbacks therefore look up what they need through the application
 * handle when they run, not when they are registered.
 */
#include "app/app_commands.h"

#include "app/main_window.h"
#include "app/window_commands.h"
#include "backend/commands.h"
#include "buildlab/commands.h"
#include "c4/commands.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "capture/audio/commands.h"
#include "capture/commands/commands.h"
#include "capture/export/commands.h"
#include "capture/commands/engine_commands.h"
#include "capture/commands/settings_commands.h"
#include "diag_report/commands.h"
#include "diag/diag_init.h"
#include "friends/commands.h"
#include "hotkeys/commands.h"
#include "ingest/commands.h"
#include "lfg/commands.h"
#include "livepush/commands.h"
#include "matches/commands.h"
#include "matches/ondemand_commands.h"
#include "poller/commands.h"
#include "adsurface/commands.h"
#include "discord/commands.h"
#include "focus_gate/focus_gate.h"
#include "hero_swaps/hero_swap_tracker.h"
#include "quests/commands.h"
#include "reader/commands/console_commands.h"
#include "reader/commands/reader_commands.h"
#include "reader/metadata/cache_command_bodies.h"
#include "reader/reader.h"
#include "recorder/commands.h"
#include "store/commands.h"
#include "telemetry/commands.h"
#include "syscheck/commands.h"
#include "updater/commands.h"
#include "util/record_table.h"

namespace qm::app {
namespace {

// What the page is running in: never the ingestion-only build here.
struct AppMode {
  bool ingest = false;
  std::string version;
};

// Describes the reply of `app_mode`. The quoted names are the keys the page reads, so changing one
// breaks the page even though everything here still builds.
const record::Codec& codec_for(record::Tag<AppMode>) {
  static const record::RecordCodec codec(
      "AppMode", {record::required<&AppMode::ingest>("ingest"), record::required<&AppMode::version>("version")});
  return codec;
}

// Listed under the dispatcher, whose own arms they were.
void register_dispatcher_inline(commands::CommandTable& table) {
  using commands::CommandContext, commands::Declared, commands::Mode, commands::NoArgs;
  commands::Subsystem dispatcher(table, commands::owners::kCommandDispatcher);
  dispatcher.command({"app_mode", Declared::Inline, Mode::Inline},
                     [](CommandContext&, const NoArgs&) -> Result<AppMode> {
                       return AppMode{.ingest = false, .version = diag::kAppVersion};
                     });
  dispatcher.command({"frontend_ready", Declared::Inline, Mode::Inline},
                     [](CommandContext& c, const NoArgs&) -> Result<void> {
                       // Recorded before the reveal, so whatever the reveal sets off already finds
                       // the page reported as ready.
                       set_frontend_reported_ready(c.app());
                       main_window_reveal(c.app(), "frontend_ready");
                       // The page gets a success whatever became of the reveal, whose outcome is
                       // not passed on.
                       return Ok();
                     });
}

// The reader's commands reach the hotkey gate and the lobby's hero overlay
// through the host: both sit above the reader.
reader::ReaderCommandHost reader_command_host() {
  reader::ReaderCommandHost host;
  host.hotkey_gate = [](const shell::AppHandle& app, bool attached, std::uint32_t pid) {
    // Looked up at each call, since no manager exists yet when the host is built. Without one the
    // gate is simply not refreshed.
    if (auto manager = app.state<hotkeys::HotkeyManager>())
      focus_gate::hotkey_gate_refresh_after_attach(*manager, attached, pid);
  };
  host.live_overlay = [](const shell::AppHandle& app, reader::LiveSnapshot& snapshot) {
    // Changes the caller's snapshot in place; without a tracker it stays as the reader filled it.
    if (auto tracker = app.state<hero_swaps::HeroSwapTracker>()) hero_swaps::display_hero_ids_overlay(*tracker, snapshot);
  };
  return host;
}

}  // namespace

// A new subsystem needs its call here, or its commands are absent from the table that app_run's
// invoke handler and message limit both consult.
void register_all_commands(commands::CommandTable& table) {
  register_dispatcher_inline(table);
  store::register_store_commands(table);
  backend::register_backend_commands(table);
  diag::register_diag_commands(table);
  register_window_commands(table);
  syscheck::register_syscheck_commands(table);
  telemetry::register_telemetry_commands(table);
  livepush::register_livepush_commands(table);
  lfg::register_lfg_commands(table);
  c4::register_c4_commands(table);
  friends::register_friends_commands(table);
  quests::register_quest_commands(table);
  discord::register_discord_commands(table);
  adsurface::register_ad_surface_commands(table);
  updater::register_update_commands(table);
  hotkeys::register_hotkey_commands(table);
  buildlab::register_buildlab_commands(table);
  // Capture is registered in five separate calls, this one and the clip, export, engine and
  // settings calls below, so taking one out leaves the other four in place.
  capture::register_capture_audio_commands(table);
  recorder::register_recorder_commands(table);
  matches::register_match_history_commands(table);
  capture::register_capture_clip_commands(table);
  capture::register_clip_export_commands(table);
  capture::register_capture_engine_commands(table);
  capture::register_capture_settings_commands(table);
  reader::register_metadata_cache_commands(table);
  reader::register_console_commands(table);
  ingest::register_ingest_commands(table);
  poller::register_poller_events(table);
  // The second of two calls for matches, apart from the match history above; each adds its own
  // commands.
  matches::register_ondemand_match_commands(table);
  // The one call that needs more than the table. The host's callbacks capture nothing, so handing
  // it over here keeps no application object alive.
  reader::register_reader_commands(table, reader_command_host());
}

}  // namespace qm::app

#include "app/app_commands.h"

#include "adsurface/manager.h"
#include "app/main_window.h"
#include "app/window_commands.h"
#include "backend/commands.h"
#include "buildlab/catalog/catalog_cache.h"
#include "buildlab/commands.h"
#include "capture/manager.h"
#include "c4/commands.h"
#include "c4/manager.h"
#include "commands/command_rows.h"
#include "capture/audio/commands.h"
#include "capture/commands/commands.h"
#include "capture/export/commands.h"
#include "capture/commands/engine_commands.h"
#include "capture/commands/settings_commands.h"
#include "diag_report/commands.h"
#include "diag/diag_init.h"
#include "friends/commands.h"
#include "friends/manager.h"
#include "history/manager.h"
#include "hotkeys/commands.h"
#include "ingest/commands.h"
#include "lfg/commands.h"
#include "lfg/manager.h"
#include "livepush/commands.h"
#include "matches/commands.h"
#include "matches/ondemand_commands.h"
#include "adsurface/commands.h"
#include "discord/commands.h"
#include "focus_gate/focus_gate.h"
#include "hero_swaps/hero_swap_tracker.h"
#include "quests/commands.h"
#include "quests/manager.h"
#include "reader/commands/console_commands.h"
#include "reader/commands/reader_commands.h"
#include "reader/metadata/cache_command_bodies.h"
#include "reader/reader.h"
#include "recorder/commands.h"
#include "store/app_store.h"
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

const record::Codec& codec_for(record::Tag<AppMode>) {
  static const record::RecordCodec codec(
      "AppMode", {record::required<&AppMode::ingest>("ingest"), record::required<&AppMode::version>("version")});
  return codec;
}

void register_dispatcher_inline(commands::CommandTable& table) {
  table.inline_("app_mode", [](commands::CommandContext&, const commands::NoArgs&) -> Result<AppMode> {
    return AppMode{.ingest = false, .version = diag::kAppVersion};
  });
  table.inline_("frontend_ready", [](commands::CommandContext& c, const commands::NoArgs&) -> Result<void> {
    set_frontend_reported_ready(c.app());
    main_window_reveal(c.app(), "frontend_ready");
    return Ok();
  });
}

// The reader's commands reach the hotkey gate and the lobby's hero overlay
// through the host: both sit above the reader.
reader::ReaderCommandHost reader_command_host() {
  reader::ReaderCommandHost host;
  host.hotkey_gate = [](const shell::AppHandle& app, bool attached, std::uint32_t pid) {
    if (auto manager = app.state<hotkeys::HotkeyManager>())
      focus_gate::hotkey_gate_refresh_after_attach(*manager, attached, pid);
  };
  host.live_overlay = hero_swaps::display_hero_ids_overlay;
  return host;
}

// The managed types the table's rows name, looked up as a body would.
bool state_present(const shell::AppHandle& app, std::string_view type) {
  if (type == "AppStore") return app.state<store::AppStore>() != nullptr;
  if (type == "GameReader") return app.state<reader::GameReader>() != nullptr;
  if (type == "CaptureManager") return app.state<capture::CaptureManager>() != nullptr;
  if (type == "HistoryManager") return app.state<history::HistoryManager>() != nullptr;
  if (type == "BuildLabState") return app.state<buildlab::BuildLabState>() != nullptr;
  if (type == "C4Manager") return app.state<c4::C4Manager>() != nullptr;
  if (type == "LfgManager") return app.state<lfg::LfgManager>() != nullptr;
  if (type == "FriendsManager") return app.state<friends::FriendsManager>() != nullptr;
  if (type == "QuestManager") return app.state<quests::QuestManager>() != nullptr;
  if (type == "AdSurfaceManager") return app.state<adsurface::AdSurfaceManager>() != nullptr;
  return false;
}

}  // namespace

void register_command_bodies(commands::CommandTable& table) {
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
  matches::register_ondemand_match_commands(table);
  reader::register_reader_commands(table, reader_command_host());
}

void register_all_commands(commands::CommandTable& table) {
  register_command_bodies(table);
  commands::check_against_rows(table);
  commands::install_placeholders(table, state_present);
}

}  // namespace qm::app

#include "app/app_commands.h"

#include "app/main_window.h"
#include "app/window_commands.h"
#include "backend/commands.h"
#include "buildlab/commands.h"
#include "c4/commands.h"
#include "capture/audio/commands.h"
#include "capture/commands/commands.h"
#include "diag_report/commands.h"
#include "diag/diag_init.h"
#include "lfg/commands.h"
#include "livepush/commands.h"
#include "store/commands.h"
#include "telemetry/commands.h"
#include "syscheck/commands.h"
#include "updater/commands.h"

namespace qm::app {
namespace {

void register_dispatcher_inline(commands::CommandTable& table) {
  table.inline_("app_mode", [](commands::CommandContext&) -> Result<Json> {
    return Json{{"ingest", false}, {"version", diag::kAppVersion}};
  });
  table.inline_("frontend_ready", [](commands::CommandContext& c) -> Result<Json> {
    set_frontend_reported_ready(c.app());
    main_window_reveal(c.app(), "frontend_ready");
    return nullptr;
  });
}

}  // namespace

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
  updater::register_update_commands(table);
  buildlab::register_buildlab_commands(table);
  capture::register_capture_audio_commands(table);
  capture::register_capture_clip_commands(table);
}

}  // namespace qm::app

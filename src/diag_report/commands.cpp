#include "diag_report/commands.h"

#include "diag/log.h"
#include "diag/log_level.h"
#include "diag/session_marker.h"
#include "util/utf8.h"
#include "diag_report/bundle.h"
#include "platform/opener.h"
#include "store/app_store.h"

namespace qm::diag {

void register_diag_commands(commands::CommandTable& table) {
  table.sync("log_level_set", [](commands::CommandContext& c) -> Result<Json> {
    std::string level = TRY(c.arg<std::string>("level"));
    return Json(TRY(log_level_set(level)));
  });
  table.sync("log_level_get", [](commands::CommandContext&) -> Result<Json> { return Json(log_level_get()); });
  // The bundle reads whole log files and zips them: long on a slow disk, so
  // it runs on the worker pool and the reply comes when it is done.
  table.async("diagnostics_export", [](commands::CommandContext& c) -> Result<Json> {
    auto store = c.app().state<store::AppStore>();
    std::filesystem::path path = TRY(bundle_write(bundle_folder(), store.get()));
    std::filesystem::path shown = path.has_parent_path() ? path.parent_path() : path;
    platform::open_path_in_shell(utf8_lossy(shown.string()), log::warn_reporter(log::kOpenerTarget));
    return Json(path.string());
  });
  table.sync("open_log_folder", [](commands::CommandContext& c) -> Result<Json> {
    std::error_code ec;
    std::filesystem::create_directories(logs_dir(), ec);
    platform::open_path_in_shell(utf8_lossy(logs_dir().string()), log::warn_reporter(log::kOpenerTarget));
    return nullptr;
  });
}

}  // namespace qm::diag

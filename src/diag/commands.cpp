#include "diag/commands.h"

#include "diag/bundle.h"
#include "diag/log_level.h"
#include "store/app_store.h"

namespace qm::diag {

void register_diag_commands(commands::CommandTable& table) {
  table.sync("log_level_set", [](commands::CommandContext& c) -> Result<Json> {
    std::string level = TRY(c.arg<std::string>("level"));
    return Json(TRY(log_level_set(level)));
  });
  table.sync("log_level_get", [](commands::CommandContext&) -> Result<Json> { return Json(log_level_get()); });
  // The bundle reads whole log files and zips them: minutes on a slow disk,
  // so it runs on the worker pool and the reply comes when it is done.
  table.async("diagnostics_export", [](commands::CommandContext& c) -> Result<Json> {
    auto store = c.app().state<store::AppStore>();
    std::filesystem::path path = TRY(bundle_write(bundle_folder(), store.get()));
    return Json(path.string());
  });
}

}  // namespace qm::diag

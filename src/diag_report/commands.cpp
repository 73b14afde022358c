/*
 * Registers the diagnostics commands: reading and setting the log level, exporting a bundle and
 * opening the log folder. One function does it all, but the commands are declared under three
 * different owners. The handlers receive decoded arguments and leave the work to the log, bundle
 * and opener code they call.
 */
#include "diag_report/commands.h"

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "diag/log.h"
#include "diag/log_level.h"
#include "diag/session_marker.h"
#include "diag/vitals.h"
#include "diag_report/bundle.h"
#include "platform/opener.h"
#include "store/app_store.h"
#include "util/record_table.h"
#include "util/utf8.h"

namespace qm::diag {
namespace {

struct LogLevelArgs {
  std::string level;
};

// The tag parameter only selects the overload for this argument type. The codec is static, so it
// is built on first use and the returned reference stays valid afterwards.
const record::Codec& codec_for(record::Tag<LogLevelArgs>) {
  static const record::RecordCodec codec("LogLevelArgs", {record::required<&LogLevelArgs::level>("level")});
  return codec;
}

using commands::CommandContext;
using commands::NoArgs;

}  // namespace

void register_diag_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem diag(table, commands::owners::kDiagnostics);
  diag.event(kVitalsEvent);
  commands::Subsystem dispatcher(table, commands::owners::kCommandDispatcher);
  commands::Subsystem application(table, commands::owners::kApplicationShell);
  diag.command({"log_level_set", Declared::Sync, Mode::Sync},
               [](CommandContext&, const LogLevelArgs& args) { return log_level_set(args.level); });
  diag.command({"log_level_get", Declared::Sync, Mode::Sync},
               [](CommandContext&, const NoArgs&) -> Result<std::string> { return log_level_get(); });
  // The bundle reads whole log files and zips them: long on a slow disk, so
  // it runs on the worker pool and the reply comes when it is done.
  dispatcher.command({"diagnostics_export", Declared::Async, Mode::Async},
                     [](CommandContext& c, const NoArgs&) -> Result<std::string> {
                       auto store = c.app().state<store::AppStore>();
                       // A failed write returns its error from here, so no folder is opened.
                       std::filesystem::path path = TRY(bundle_write(bundle_folder(), store.get()));
                       // The folder holding the zip is opened, while the reply carries the path of
                       // the zip itself.
                       std::filesystem::path shown = path.has_parent_path() ? path.parent_path() : path;
                       platform::open_path_in_shell(utf8_lossy(shown.string()), log::warn_reporter(log::kOpenerTarget));
                       return path.string();
                     });
  application.command(
      {"open_log_folder", Declared::Sync, Mode::Sync}, [](CommandContext&, const NoArgs&) -> Result<void> {
        // The folder may not exist yet. An error in creating it is ignored, and the command still
        // replies Ok.
        std::error_code ec;
        std::filesystem::create_directories(logs_dir(), ec);
        platform::open_path_in_shell(utf8_lossy(logs_dir().string()), log::warn_reporter(log::kOpenerTarget));
        return Ok();
      });
}

}  // namespace qm::diag

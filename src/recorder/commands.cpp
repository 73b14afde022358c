#include "recorder/commands.h"

#include "diag/session_marker.h"
#include "recorder/field_log.h"
#include "util/utf8.h"

namespace qm::recorder {
namespace {

// The recorder is placed at start-up, before any command can arrive; a
// host without one answers with a text rather than going down.
Result<std::shared_ptr<FieldLogRecorder>> recorder_of(const commands::CommandContext& c) {
  if (auto recorder = c.app().state<FieldLogRecorder>()) return recorder;
  return Err("the field-log recorder is not running");
}

}  // namespace

void register_recorder_commands(commands::CommandTable& table) {
  table.sync("start_recording", [](commands::CommandContext& c) -> Result<Json> {
    auto fields = TRY(c.opt<std::vector<std::string>>("fields"));
    auto recorder = TRY(recorder_of(c));
    auto path = TRY(recorder->start(diag::logs_dir(), std::move(fields)));
    return Json(utf8_lossy(path.string()));
  });
  table.sync("stop_recording", [](commands::CommandContext& c) -> Result<Json> { return TRY(recorder_of(c))->stop(); });
  table.sync("recording_status",
             [](commands::CommandContext& c) -> Result<Json> { return TRY(recorder_of(c))->status(); });
}

}  // namespace qm::recorder

#include "recorder/commands.h"

#include "diag/session_marker.h"
#include "recorder/field_log.h"

#include <cstdio>
#include <cstdlib>

namespace qm::recorder {
namespace {

// The recorder is placed at start-up before any command can arrive.
std::shared_ptr<FieldLogRecorder> recorder_of(const commands::CommandContext& c) {
  auto recorder = c.app().state<FieldLogRecorder>();
  if (!recorder) {
    std::fprintf(stderr, "the field-log recorder is not managed\n");
    std::abort();
  }
  return recorder;
}

}  // namespace

void register_recorder_commands(commands::CommandTable& table) {
  table.sync("start_recording", [](commands::CommandContext& c) -> Result<Json> {
    auto fields = TRY(c.opt<std::vector<std::string>>("fields"));
    auto path = TRY(recorder_of(c)->start(diag::logs_dir(), std::move(fields)));
    return Json(path.string());
  });
  table.sync("stop_recording", [](commands::CommandContext& c) -> Result<Json> { return recorder_of(c)->stop(); });
  table.sync("recording_status", [](commands::CommandContext& c) -> Result<Json> { return recorder_of(c)->status(); });
}

}  // namespace qm::recorder

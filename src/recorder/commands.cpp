#include "recorder/commands.h"

#include <optional>
#include <string>
#include <vector>

#include "commands/owners.h"
#include "commands/subsystem.h"
#include "diag/session_marker.h"
#include "recorder/field_log.h"
#include "util/record_table.h"
#include "util/utf8.h"

namespace qm::recorder {
namespace {

// The recorder is placed at start-up, before any command can arrive; a
// host without one answers with a text rather than going down.
Result<std::shared_ptr<FieldLogRecorder>> recorder_of(const commands::CommandContext& c) {
  if (auto recorder = c.app().state<FieldLogRecorder>()) return recorder;
  return Err("the field-log recorder is not running");
}

struct StartRecordingArgs {
  std::optional<std::vector<std::string>> fields;
};
const record::Codec& codec_for(record::Tag<StartRecordingArgs>) {
  static const record::RecordCodec codec("StartRecordingArgs",
                                         {record::defaulted<&StartRecordingArgs::fields>("fields")});
  return codec;
}

}  // namespace

void register_recorder_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem recorder(table, commands::owners::kCommandDispatcher);
  // The rows name no managed object: the recorder is looked up after the
  // arguments, so a host without one is told so in the recorder's words.
  recorder.command({"start_recording", Declared::Sync, Mode::Sync},
                   [](commands::CommandContext& c, const StartRecordingArgs& args) -> Result<std::string> {
                     auto recorder = TRY(recorder_of(c));
                     auto path = TRY(recorder->start(diag::logs_dir(), args.fields));
                     return utf8_lossy(path.string());
                   });
  recorder.command({"stop_recording", Declared::Sync, Mode::Sync},
                   [](commands::CommandContext& c, commands::NoArgs) -> Result<RecordingStatus> {
                     return TRY(recorder_of(c))->stop();
                   });
  recorder.command({"recording_status", Declared::Sync, Mode::Sync},
                   [](commands::CommandContext& c, commands::NoArgs) -> Result<RecordingStatus> {
                     return TRY(recorder_of(c))->status();
                   });
}

}  // namespace qm::recorder

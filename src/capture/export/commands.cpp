/*
 * Lets the page export a reel, cancel the export and ask beforehand what it would come to. Export
 * and estimate share the same first steps, decoding the spec and validating its clips to get the
 * total, so both refuse the same faulty reels. The export then starts a job among the manager's
 * export jobs and returns its id, which the cancel command takes back as jobId.
 */
#include "capture/export/commands.h"

#include "capture/export/export_estimate.h"
#include "capture/export/export_events.h"
#include "capture/export/export_job.h"
#include "capture/export/export_run.h"
#include "capture/ffmpeg/locate.h"
#include "capture/manager.h"
#include "capture/store/capture_settings.h"
#include "commands/object_argument.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "util/record_table.h"

namespace qm::capture {
namespace {

using commands::CommandContext;

// The reel as the page sent it: the export's own decoder reads it, so its
// size is checked before it is read and its faults keep their words.
struct ExportSpecArgs {
  commands::ObjectArgument spec;
};

const record::Codec& codec_for(record::Tag<ExportSpecArgs>) {
  static const record::RecordCodec codec("ExportSpecArgs", {record::required<&ExportSpecArgs::spec>("spec")});
  return codec;
}

Result<ExportSpec> spec_argument(const CommandContext& c, const ExportSpecArgs& args) {
  auto spec = export_spec_from_json(args.spec.value);
  // Rewords the decoder's error as a fault of the "spec" argument, so it reads like other bad
  // arguments.
  if (!spec) return Err(c.invalid_args_text("spec", spec.error()));
  return spec;
}

Result<Json> clip_export(CommandContext& c, const ExportSpecArgs& args, CaptureManager& manager) {
  ExportSpec spec = TRY(spec_argument(c, args));
  // Has to come before the job start, which moves the spec away; a refused reel returns here and
  // no job is created.
  const double total = TRY(export_spec_validate(spec.clips));
  ExportEvents events{shell::EventSender(c.app(), kExportProgressEvent), shell::EventSender(c.app(), kExportDoneEvent),
                      shell::EventSender(c.app(), kExportFailedEvent), shell::EventSender(c.app(), kCaptureErrorEvent)};
  std::string job_id = TRY(export_job_start(std::move(events), manager.export_jobs, std::move(spec), total));
  // The reply is the id alone; progress and outcome follow as events.
  return Json(job_id);
}

struct ExportJobArg {
  std::string job_id;
};

const record::Codec& codec_for(record::Tag<ExportJobArg>) {
  static const record::RecordCodec codec("ExportJobArg", {record::required<&ExportJobArg::job_id>("jobId")});
  return codec;
}

Result<void> clip_export_cancel(CommandContext&, const ExportJobArg& args, CaptureManager& manager) {
  // Nothing is reported back about the id, so the command succeeds whatever the cancel finds.
  export_job_cancel(*manager.export_jobs, args.job_id);
  return Ok();
}

Result<Json> clip_export_estimate(CommandContext& c, const ExportSpecArgs& args, CaptureManager& manager) {
  ExportSpec spec = TRY(spec_argument(c, args));
  const double total = TRY(export_spec_validate(spec.clips));
  // Loaded once, so the measured rates and the estimate rest on the same settings.
  const VideoConfig config = video_config_load();
  const ExportRates measured = export_sample_rates(manager.clip_store.get(), spec, total, config);
  ExportEstimate estimate = export_estimate(manager.clip_store.get(), spec, total, config, measured);
  // Without an ffmpeg the estimate is still returned, with hardware_encoder as export_estimate
  // left it.
  if (auto ffmpeg = ffmpeg_path()) estimate.hardware_encoder = ffmpeg_hardware_encoder(*ffmpeg);
  return export_estimate_to_json(estimate);
}

}  // namespace

void register_clip_export_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem capture(table, commands::owners::kCaptureCommands);
  capture.command({"clip_export", Declared::Async, Mode::Async}, clip_export);
  capture.command({"clip_export_cancel", Declared::Async, Mode::Async}, clip_export_cancel);
  capture.command({"clip_export_estimate", Declared::Async, Mode::Async}, clip_export_estimate);
  // Both commands that carry a whole reel get the export's own limit; the cancel sends just an id
  // and needs none.
  table.limit_message_bytes("clip_export", kExportMessageBytesMax);
  table.limit_message_bytes("clip_export_estimate", kExportMessageBytesMax);

  // The jobs' progress and ends are told under the export's own name.
  commands::Subsystem exports(table, commands::owners::kClipExport);
  exports.event(kExportProgressEvent);
  exports.event(kExportDoneEvent);
  exports.event(kExportFailedEvent);
}

}  // namespace qm::capture

#include "capture/export/commands.h"

#include "capture/export/export_estimate.h"
#include "capture/export/export_job.h"
#include "capture/export/export_run.h"
#include "capture/ffmpeg/locate.h"
#include "capture/manager.h"
#include "capture/store/capture_settings.h"
#include "util/record_table.h"

namespace qm::capture {
namespace {

// Read where the payload holds it: a large request is not copied first.
Result<ExportSpec> spec_argument(const commands::CommandContext& c) {
  const Json* payload = std::get_if<Json>(&c.payload());
  const Json* value = payload ? json_member(*payload, "spec") : nullptr;
  Json missing;
  if (value == nullptr) {
    missing = TRY(c.arg<Json>("spec"));  // the argument error of a missing key or a bytes payload
    value = &missing;
  }
  auto spec = export_spec_from_json(*value);
  if (!spec) return Err(c.invalid_args_text("spec", spec.error()));
  return spec;
}

Result<Json> clip_export(commands::CommandContext& c) {
  std::shared_ptr<CaptureManager> manager = TRY(c.state<CaptureManager>("state"));
  ExportSpec spec = TRY(spec_argument(c));
  const double total = TRY(export_spec_validate(spec.clips));
  ExportEvents events{shell::EventSender(c.app(), kExportProgressEvent), shell::EventSender(c.app(), kExportDoneEvent),
                      shell::EventSender(c.app(), kExportFailedEvent), shell::EventSender(c.app(), kCaptureErrorEvent)};
  std::string job_id = TRY(export_job_start(std::move(events), manager->export_jobs, std::move(spec), total));
  return Json(job_id);
}

struct ExportJobArg {
  std::string job_id;
};

const record::Codec& codec_for(record::Tag<ExportJobArg>) {
  static const record::RecordCodec codec("ExportJobArg", {record::required<&ExportJobArg::job_id>("jobId")});
  return codec;
}

Result<void> clip_export_cancel(commands::CommandContext&, const ExportJobArg& args, CaptureManager& manager) {
  export_job_cancel(*manager.export_jobs, args.job_id);
  return Ok();
}

Result<Json> clip_export_estimate(commands::CommandContext& c) {
  std::shared_ptr<CaptureManager> manager = TRY(c.state<CaptureManager>("state"));
  ExportSpec spec = TRY(spec_argument(c));
  const double total = TRY(export_spec_validate(spec.clips));
  const VideoConfig config = video_config_load();
  const ExportRates measured = export_sample_rates(manager->clip_store.get(), spec, total, config);
  ExportEstimate estimate = export_estimate(manager->clip_store.get(), spec, total, config, measured);
  if (auto ffmpeg = ffmpeg_path()) estimate.hardware_encoder = ffmpeg_hardware_encoder(*ffmpeg);
  return export_estimate_to_json(estimate);
}

}  // namespace

void register_clip_export_commands(commands::CommandTable& table) {
  table.async("clip_export", clip_export);
  table.async("clip_export_cancel", clip_export_cancel);
  table.async("clip_export_estimate", clip_export_estimate);
  table.limit_message_bytes("clip_export", kExportMessageBytesMax);
  table.limit_message_bytes("clip_export_estimate", kExportMessageBytesMax);
}

}  // namespace qm::capture

/*
 * Takes an accepted export from request to finished file on a thread of its own. A job is first
 * entered in the shared cancel map; its thread then plans the encode, reserves an output name,
 * tries to join the clips by copying and otherwise hands an argument list to ffmpeg, with one more
 * try on libx264 when another encoder failed. The atomic flag in the map carries a cancel request
 * into the running work. The outcome comes back as a value, and the thread removes its map entry
 * before it reports the end.
 */
#include "capture/export/export_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "capture/export/export_events.h"
#include "capture/export/export_graph.h"
#include "capture/export/export_plan.h"
#include "capture/export/export_script.h"
#include "capture/ffmpeg/locate.h"
#include "capture/libav/reel_copy.h"
#include "capture/store/capture_settings.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;
namespace {

constexpr const char* kSoftwareRetryText = "Hardware encoding failed — exporting with x264 instead.";

// An export works on connections of its own and never on the shared one.
// One it cannot open knows no rows.
std::shared_ptr<ClipStore> own_store() {
  auto opened = clip_store_open_plain();
  return opened ? *opened : nullptr;
}

// Keeps the reservation of the name while dropping what ffmpeg wrote.
void empty_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

// The reel joined by copying, when the clips allow it; nothing when they do
// not (the reserved output is then empty again for the ffmpeg run).
std::optional<ExportOutcome> export_by_copy(const ExportEvents& events, const std::string& job_id,
                                            const ExportCopyPlan& plan, double total_secs,
                                            const std::atomic<bool>& cancel, const fs::path& output) {
  ReelCopyRequest request;
  for (const std::string& source : plan.sources) request.sources.emplace_back(source);
  for (const ExportCopySpan& span : plan.spans) request.spans.push_back({span.source, span.span.start, span.span.end});
  for (const ExportCopyTrack& track : plan.tracks) request.tracks.push_back({track.title, track.streams});
  request.destination = output;
  export_progress_emit(events.progress, job_id, 0, "encoding");
  // Zero has just been sent, so the callback stays silent until the first whole percent.
  std::int64_t last_percent = 0;
  // This callback is how the copy learns of a cancel: false asks it to stop. The check on the
  // total matters because any positive time over a zero total would come out as 99 percent.
  request.going_on = [&](double seconds) {
    if (cancel.load()) return false;
    const std::uint32_t percent = export_percent(seconds, total_secs);
    if (percent != last_percent && total_secs > 0) {
      last_percent = percent;
      export_progress_emit(events.progress, job_id, percent, "encoding");
    }
    return true;
  };
  auto copied = reel_copy(request);
  // Success is tested before the cancel flag, so a cancel that comes too late to stop the copy
  // does not discard the finished reel.
  if (copied) {
    log::info(kComposeTarget, "export: {} spans joined by copying {} groups of pictures; {} of {} pictures encoded",
              plan.spans.size(), copied->copied_groups, copied->encoded_pictures, copied->pictures);
    return ExportOutcome::completed(utf8_lossy(output.string()));
  }
  std::error_code ec;
  // A copy stopped by the flag comes back as an error like any other, so the flag, not the error
  // text, tells a cancel from a reel that has to be encoded.
  if (cancel.load()) {
    fs::remove(output, ec);
    return ExportOutcome::cancelled();
  }
  log::info(kComposeTarget, "export: {}; the reel is encoded", copied.error());
  // O_CREAT as well as O_TRUNC, unlike empty_file: the name is held again even when the failed
  // copy left no file there.
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) ::close(fd);
  return std::nullopt;
}

// The empty file reserved for a run that then wrote nothing.
void drop_unwritten(const fs::path& path) {
  std::error_code ec;
  // A size that cannot be read counts as not empty, and a partly written output stays where it is.
  if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0 && !ec) fs::remove(path, ec);
}

}  // namespace

ExportOutcome export_compose(const ExportEvents& events, const std::string& job_id, const ExportSpec& spec,
                             double total_secs, const std::atomic<bool>& cancel, ExportRoute route) {
  // ffmpeg and the scratch directory are settled before a name is reserved, so a failure in either
  // leaves no empty file behind.
  auto ffmpeg = ffmpeg_path();
  if (!ffmpeg) return ExportOutcome::failed(ffmpeg.error());
  auto scratch = ExportScratch::make();
  if (!scratch) return ExportOutcome::failed(scratch.error());
  const VideoConfig config = video_config_load();
  const CaptureDefaults defaults = export_capture_defaults(config);

  SourceSummary source;
  double source_bitrate = 0;
  {
    // The connection lives for this block alone and is not held while the plan asks ffmpeg for its
    // encoders, which can take many seconds when one has to be tested.
    auto store = own_store();
    source = export_source_summary(store.get(), spec.clips, defaults.width, defaults.height, defaults.fps);
    if (spec.optimise) source_bitrate = export_source_bitrate(store.get(), spec.clips);
  }
  ExportPlan plan = export_plan_make(spec, config, source, source_bitrate,
                                     [&] { return ffmpeg_encoders_held(*ffmpeg); });

  const fs::path output = export_output_reserve(capture_dir_resolve() / "exported", export_output_name(spec.filename));
  std::vector<std::vector<std::string>> labels;
  {
    auto store = own_store();
    for (const std::string& input : export_inputs(spec.clips)) labels.push_back(export_audio_labels(store.get(), input));
  }
  // At the source quality nothing needs encoding but what the clips'
  // settings and the spans' edges ask for.
  const bool source_quality = !spec.optimise && !source.mixed && (!spec.output_height || *spec.output_height >= source.height);
  // A requested height at or above the sources' own counts as source quality, because the plan
  // does not scale up: 1440 asked of 1080 sources may still be copied, 720 may not.
  if (route == ExportRoute::CopyWhereItCan && source_quality) {
    if (auto copy = export_copy_plan(spec, labels, plan.encode.mix_down)) {
      if (auto outcome = export_by_copy(events, job_id, *copy, total_secs, cancel, output)) return *outcome;
    } else {
      log::info(kComposeTarget, "export: the audio is mixed, levelled or filled with silence; the reel is encoded");
    }
  }
  std::vector<std::string> args = export_ffmpeg_args_from_labels(spec, labels, plan.encode, output);
  if (auto moved = export_graph_to_script(args, scratch->dir()); !moved) {
    drop_unwritten(output);
    return ExportOutcome::failed(moved.error());
  }
  ExportOutcome outcome = export_ffmpeg_run(events.progress, job_id, args, total_secs, cancel, output);
  // Any failed run with another encoder leads here, whatever the cause; a cancelled one does not.
  // Size, frame rate and audio bitrate stay as planned, and just the encoder and its arguments
  // change.
  if (outcome.kind == ExportOutcome::Kind::Failed && plan.encode.video_encoder != "libx264") {
    log::warn(kComposeTarget, "export: {} failed ({}); retrying with libx264", plan.encode.video_encoder, outcome.text);
    events.capture_error(std::string(kSoftwareRetryText));
    empty_file(output);
    ExportEncode software = plan.encode;
    software.video_encoder = "libx264";
    software.video_args = plan.fallback_args;
    // The list is built afresh from the labels, since the first one names the hardware encoder and
    // has already been through export_graph_to_script.
    args = export_ffmpeg_args_from_labels(spec, labels, software, output);
    auto moved = export_graph_to_script(args, scratch->dir());
    outcome = moved ? export_ffmpeg_run(events.progress, job_id, args, total_secs, cancel, output)
                    : ExportOutcome::failed(moved.error());
  }
  if (outcome.kind == ExportOutcome::Kind::Failed) drop_unwritten(output);
  return outcome;
}

void export_job_run(const ExportEvents& events, const std::string& job_id, const ExportSpec& spec,
                    const std::shared_ptr<std::atomic<bool>>& cancel, const std::shared_ptr<ExportJobs>& jobs,
                    double total_secs) {
  const ExportOutcome outcome = export_compose(events, job_id, spec, total_secs, *cancel);
  // The entry goes before the end is announced, so whoever reacts to the event finds the job
  // already gone, and a later cancel of this id has no effect.
  jobs->cancel.with([&](auto& cancels) { cancels.erase(job_id); });
  switch (outcome.kind) {
    case ExportOutcome::Kind::Completed: events.done(ExportDone{job_id, outcome.text}); break;
    case ExportOutcome::Kind::Failed: events.failed(ExportFailed{job_id, outcome.text}); break;
    case ExportOutcome::Kind::Cancelled: break;
  }
}

Result<std::string> export_job_start(ExportEvents events, const std::shared_ptr<ExportJobs>& jobs, ExportSpec spec,
                                     double total_secs) {
  std::string job_id = export_job_id_next();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  // Registered before the thread starts: a very short job could otherwise erase its entry first
  // and leave the late insert behind for good.
  jobs->cancel.with([&](auto& cancels) { cancels[job_id] = cancel; });
  // The thread holds its own references to the flag and the job table, so erasing the map entry
  // does not free a flag that is still being read.
  auto started =
      jobs->threads.start("clip-export", [events = std::move(events), job_id, spec = std::move(spec), cancel, jobs,
                                          total_secs] { export_job_run(events, job_id, spec, cancel, jobs, total_secs); });
  if (!started) {
    jobs->cancel.with([&](auto& cancels) { cancels.erase(job_id); });
    return Err(started.error());
  }
  return job_id;
}

void export_job_cancel(ExportJobs& jobs, const std::string& job_id) {
  jobs.cancel.with([&](auto& cancels) {
    // This returns at once and leaves the entry in place. The job's thread sees the flag in the
    // copy's callback or while it reads ffmpeg's output, and cleans up itself.
    if (auto entry = cancels.find(job_id); entry != cancels.end()) entry->second->store(true);
  });
}

}  // namespace qm::capture

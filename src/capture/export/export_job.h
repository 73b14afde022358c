#pragma once
// One accepted export from plan to file, on a thread of its own: it plans,
// copies the reel inside the program where it can, else runs ffmpeg (once
// more with libx264 after a failed hardware run), removes
// its job and reports `export_done`, `export_failed`, or nothing when it was
// cancelled.
#include <atomic>
#include <memory>
#include <string>

#include "capture/export/export_run.h"
#include "capture/manager.h"
#include "capture/store/export_spec.h"
#include "capture/export/export_events.h"
#include "util/result.h"

namespace qm::capture {

// How an export may be made: by copying the clips' streams where it can (a
// reel at the source quality from clips of the same settings, its audio
// neither mixed nor levelled), else by one ffmpeg run that encodes it; or
// always by that ffmpeg run.
enum class ExportRoute { CopyWhereItCan, Encode };

// Sends the progress and, before a software run that follows a failed
// hardware one, the `capture_error` that says so; the end is the caller's.
ExportOutcome export_compose(const ExportEvents& events, const std::string& job_id, const ExportSpec& spec,
                             double total_secs, const std::atomic<bool>& cancel,
                             ExportRoute route = ExportRoute::CopyWhereItCan);

void export_job_run(const ExportEvents& events, const std::string& job_id, const ExportSpec& spec,
                    const std::shared_ptr<std::atomic<bool>>& cancel, const std::shared_ptr<ExportJobs>& jobs,
                    double total_secs);

// Registers a job for the checked `spec` and starts its thread, which tells
// the interface through `events`; the job id, or the system's text when no
// thread can be started (the job is then removed again).
Result<std::string> export_job_start(ExportEvents events, const std::shared_ptr<ExportJobs>& jobs, ExportSpec spec,
                                     double total_secs);

// Sets the job's cancel flag; an unknown id does nothing.
void export_job_cancel(ExportJobs& jobs, const std::string& job_id);

}  // namespace qm::capture

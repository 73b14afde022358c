#pragma once
// What an export tells the interface while it runs and when it ends, and
// the senders it tells it through.
#include <cstdint>
#include <string>

#include "capture/store/capture_error_event.h"
#include "shell_interface/event_sender.h"
#include "util/event.h"
#include "util/record_codec.h"

namespace qm::capture {

// `export_progress`: how far the job is, 0 to 100, and in which stage.
struct ExportProgress {
  std::string job_id;
  std::uint32_t percent = 0;
  std::string stage;
};
// `export_done`: the file the job wrote.
struct ExportDone {
  std::string job_id;
  std::string output_path;
};
// `export_failed`: why the job wrote nothing.
struct ExportFailed {
  std::string job_id;
  std::string error;
};

const record::Codec& codec_for(record::Tag<ExportProgress>);
const record::Codec& codec_for(record::Tag<ExportDone>);
const record::Codec& codec_for(record::Tag<ExportFailed>);

inline constexpr Event<ExportProgress> kExportProgressEvent{"export_progress"};
inline constexpr Event<ExportDone> kExportDoneEvent{"export_done"};
inline constexpr Event<ExportFailed> kExportFailedEvent{"export_failed"};

// The senders an export job is given: its progress, its end, and the
// `capture_error` that says a hardware run failed and software takes over.
struct ExportEvents {
  shell::EventSender<ExportProgress> progress;
  shell::EventSender<ExportDone> done;
  shell::EventSender<ExportFailed> failed;
  shell::EventSender<std::string> capture_error;
};

}  // namespace qm::capture

#pragma once
// One ffmpeg run of an export: progress events from ffmpeg's status lines,
// the cancel request honoured within a tenth of a second whether or not
// ffmpeg prints anything, and a failure text that ends with ffmpeg's own last
// log lines. Also the encoders the installed ffmpeg can really use.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capture/export/export_events.h"
#include "shell_interface/event_sender.h"

namespace qm::capture {

struct ExportOutcome {
  enum class Kind { Completed, Cancelled, Failed };
  Kind kind = Kind::Failed;
  std::string text;  // the output path when completed, the error when failed

  static ExportOutcome completed(std::string path) { return {Kind::Completed, std::move(path)}; }
  static ExportOutcome cancelled() { return {Kind::Cancelled, {}}; }
  static ExportOutcome failed(std::string error) { return {Kind::Failed, std::move(error)}; }
  bool operator==(const ExportOutcome&) const = default;
};

// `export_progress` {jobId, percent, stage}; a failed emission is ignored.
void export_progress_emit(const shell::EventSender<ExportProgress>& progress, std::string_view job_id,
                          std::uint32_t percent, std::string_view stage);

// One line of ffmpeg's standard error under "-loglevel level+info".
struct FfmpegLine {
  enum class Kind { Progress, Log, Other };
  Kind kind = Kind::Other;
  std::string text;  // the time text of a status line; a log line without its level tag
};
FfmpegLine ffmpeg_line_read(std::string_view line);

// The seconds of a status line's time ("01:02:03.50" is 3723.5); nothing for
// an empty text, "N/A…", or a piece that is no number.
std::optional<double> ffmpeg_time_seconds(std::string_view time);
// 0..99, whole, for `seconds` of `total`.
std::uint32_t export_percent(double seconds, double total);

ExportOutcome export_ffmpeg_run(const shell::EventSender<ExportProgress>& progress, const std::string& job_id,
                                const std::vector<std::string>& args, double total_secs,
                                const std::atomic<bool>& cancel, const std::filesystem::path& output);

// Ends the ffmpeg of every export run under way, with all it started: the
// program's exit calls it, so that no export outlives the program.
void export_runs_end_all();

// The second word of every line of `ffmpeg -encoders`.
std::vector<std::string> encoder_names_parse(std::string_view output);
// What `ffmpeg -hide_banner -encoders` lists; empty when it cannot start.
std::vector<std::string> ffmpeg_encoders_list(const std::string& ffmpeg);
// The list without the hardware encoders (h264_nvenc, h264_amf, h264_qsv)
// that fail a one-frame test encode: a build may list encoders for hardware
// the machine lacks. Each answer is kept for the process, per program.
std::vector<std::string> ffmpeg_encoders_held(const std::string& ffmpeg);
// The first hardware encoder of that list, the one a "hardware" export uses.
std::optional<std::string> ffmpeg_hardware_encoder(const std::string& ffmpeg);

}  // namespace qm::capture

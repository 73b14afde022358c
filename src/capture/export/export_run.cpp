/*
 * Runs ffmpeg for an export and finds out which encoders it can really use. A run starts the
 * process in its own group, reads its standard error line by line, turns time stamps into progress
 * events and keeps the last log lines for a failure message; a cancel kills the group and removes
 * the output. Running groups sit in a list under a lock, so the program's exit can end them too.
 * The encoder query reads ffmpeg's own listing and tries each hardware encoder once, remembering
 * the answer for the life of the process.
 */
#include "capture/export/export_run.h"

#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "capture/export/export_events.h"
#include "capture/ffmpeg/command.h"
#include "platform/child_process.h"
#include "util/record_table.h"
#include "util/text.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;
namespace {

// Bounds the failure text to the end of the log, however much ffmpeg prints.
constexpr std::size_t kKeptLines = 12;
constexpr std::string_view kLevels[] = {"quiet", "panic",   "fatal", "error", "warning",
                                        "info",  "verbose", "debug", "trace"};
constexpr std::string_view kHardwareEncoders[] = {"h264_nvenc", "h264_amf", "h264_qsv"};
constexpr auto kTestEncodeLimit = std::chrono::seconds(20);
// How soon a cancel reaches an ffmpeg that prints nothing (one blocked on an
// input that never delivers, say).
constexpr auto kCancelCheck = std::chrono::milliseconds(100);

// The process groups of the export runs under way, for the program's exit.
struct RunningGroups {
  std::mutex lock;
  std::set<pid_t> groups;
};

RunningGroups& running_groups() {
  static RunningGroups* running = new RunningGroups;  // used up to the last moment of the process
  return *running;
}

// Holds one run's group in the list while its ffmpeg may be alive.
class RunningGroup {
 public:
  explicit RunningGroup(pid_t group) : group_(group) {
    std::lock_guard guard(running_groups().lock);
    running_groups().groups.insert(group_);
  }
  ~RunningGroup() {
    std::lock_guard guard(running_groups().lock);
    running_groups().groups.erase(group_);
  }
  // Not copyable, because the destructor of a copy would take the group off the list while the
  // original run still goes on.
  RunningGroup(const RunningGroup&) = delete;
  RunningGroup& operator=(const RunningGroup&) = delete;

 private:
  pid_t group_;
};

// ffmpeg with its arguments, leading a process group of its own: a cancel
// or the program's exit ends it and whatever it started. A program that is
// killed runs no exit, so the kernel ends this ffmpeg with it: a reel
// finished unannounced after we are gone is no use to anyone.
Result<platform::ChildProcess> ffmpeg_spawn(const FfmpegCommand& command) {
  std::vector<std::string> argv = {command.program()};
  argv.insert(argv.end(), command.arguments().begin(), command.arguments().end());
  using platform::Stdio;
  platform::ChildSpec spec{std::move(argv), Stdio::Pipe, Stdio::Pipe, Stdio::Pipe};
  // The leader's process id is also the id of its group, which is why child.pid() can be listed as
  // the group to kill.
  spec.own_process_group = true;
  spec.ends_with_starter = true;
  return platform::ChildProcess::spawn(spec);
}

// "[name @ 0x…] " at the start of a line, or nothing.
std::string_view context_prefix(std::string_view line) {
  if (!line.starts_with('[')) return {};
  auto close = line.find("] ");
  // The " @ " has to stand before the closing bracket; this keeps a plain level tag such as
  // "[error] " from being taken for a context.
  if (close == std::string_view::npos || line.substr(0, close).find(" @ ") == std::string_view::npos) return {};
  return line.substr(0, close + 2);
}

// Drops a leading "[level] " tag.
std::string_view without_level(std::string_view text) {
  for (std::string_view level : kLevels) {
    // The length test ensures that the bracket, the level and the closing "] " all fit before they
    // are compared. For "[error] x" the rest starts at index 8.
    if (text.size() > level.size() + 2 && text[0] == '[' && text.substr(1, level.size()) == level &&
        text.substr(level.size() + 1, 2) == "] ")
      return text.substr(level.size() + 3);
  }
  return text;
}

// Stream and file descriptions, the banner and the build configuration.
bool is_description(std::string_view text) {
  return text.starts_with(' ') || text.starts_with('\t') || text.starts_with("Input #") ||
         text.starts_with("Output #") || text.starts_with("Stream mapping:") || text.starts_with("ffmpeg version");
}

std::optional<double> number_of(std::string_view piece) {
  // std::from_chars does not accept a leading plus sign, so it is removed first. The whole piece
  // must then be a number; trailing characters make it invalid.
  if (piece.starts_with('+')) piece.remove_prefix(1);
  double value = 0;
  auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (error != std::errc() || end != piece.data() + piece.size() || piece.empty()) return std::nullopt;
  return value;
}

// The file a bare program name runs, so answers are kept per program.
std::string program_key(const std::string& program) {
  // A name with a slash is used as it stands. Otherwise the directories of PATH are searched in
  // order for an executable, with an empty entry read as the current directory; a name found
  // nowhere is its own key.
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  for (std::string_view rest = path ? path : ""; !rest.empty();) {
    auto colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return program;
}

bool test_encode_passes(const std::string& ffmpeg, std::string_view encoder) {
  using platform::Stdio;
  // ffmpeg lists the encoders it was built with, whether or not the machine has the hardware.
  // Encoding a single black frame into the null output shows whether this one really opens.
  auto child = platform::ChildProcess::spawn(
      {{ffmpeg, "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "color=c=black:s=256x144:r=30", "-frames:v",
        "1", "-c:v", std::string(encoder), "-f", "null", "-"},
       Stdio::Null, Stdio::Null, Stdio::Null});
  if (!child) return false;
  auto status = child->wait_for(kTestEncodeLimit);
  // An error while waiting, no exit within the limit and a failing exit code all count as
  // unusable.
  return status && *status && (*status)->success();
}

}  // namespace

const record::Codec& codec_for(record::Tag<ExportProgress>) {
  // Built on the first call and then shared. The quoted keys are independent of the member names,
  // so job_id is recorded as "jobId".
  static const record::RecordCodec codec("ExportProgress", {
                                                               record::required<&ExportProgress::job_id>("jobId"),
                                                               record::required<&ExportProgress::percent>("percent"),
                                                               record::required<&ExportProgress::stage>("stage"),
                                                           });
  return codec;
}
const record::Codec& codec_for(record::Tag<ExportDone>) {
  static const record::RecordCodec codec("ExportDone", {
                                                           record::required<&ExportDone::job_id>("jobId"),
                                                           record::required<&ExportDone::output_path>("outputPath"),
                                                       });
  return codec;
}
const record::Codec& codec_for(record::Tag<ExportFailed>) {
  static const record::RecordCodec codec("ExportFailed", {
                                                             record::required<&ExportFailed::job_id>("jobId"),
                                                             record::required<&ExportFailed::error>("error"),
                                                         });
  return codec;
}

void export_progress_emit(const shell::EventSender<ExportProgress>& progress, std::string_view job_id,
                          std::uint32_t percent, std::string_view stage) {
  progress(ExportProgress{std::string(job_id), percent, std::string(stage)});
}

FfmpegLine ffmpeg_line_read(std::string_view line) {
  const std::string_view context = context_prefix(line);
  const std::string_view text = without_level(line.substr(context.size()));
  // Tested before the description check, because a statistics line could otherwise be dropped or
  // kept as log text. From "frame=30 time=00:00:01.00 bitrate=N/A" the piece "00:00:01.00" is
  // taken, up to the next blank.
  if (auto at = text.find("time="); at != std::string_view::npos) {
    std::string_view time = text.substr(at + 5);
    return {FfmpegLine::Kind::Progress, std::string(time.substr(0, time.find_first_of(" \t")))};
  }
  if (trim(text).empty() || is_description(text)) return {FfmpegLine::Kind::Other, {}};
  // The context is put back so that the failure text shows which part of ffmpeg spoke; the level
  // tag stays out.
  return {FfmpegLine::Kind::Log, std::string(context) + std::string(text)};
}

std::optional<double> ffmpeg_time_seconds(std::string_view time) {
  time = trim(time);
  if (time.empty() || time.starts_with("N/A")) return std::nullopt;
  double seconds = 0;
  for (std::string_view rest = time;;) {
    auto colon = rest.find(':');
    auto piece = number_of(rest.substr(0, colon));
    if (!piece) return std::nullopt;
    // Each colon moves the sum up by a factor of 60: "00:01:30.50" goes through 0, 1 and 90.5. A
    // bare number of seconds works as well, while an empty piece makes the whole time invalid.
    seconds = seconds * 60 + *piece;
    if (colon == std::string_view::npos) break;
    rest = rest.substr(colon + 1);
  }
  return seconds;
}

std::uint32_t export_percent(double seconds, double total) {
  // Stops at 99, since reaching the end of the reel does not yet mean the file is finished. Thirty
  // of 120 seconds give 25. Zero over zero is not a number and passes through the clamp, so it is
  // caught before the conversion to an integer, which would be undefined.
  const double percent = std::clamp(seconds / total * 100.0, 0.0, 99.0);
  return std::isnan(percent) ? 0 : static_cast<std::uint32_t>(percent);
}

ExportOutcome export_ffmpeg_run(const shell::EventSender<ExportProgress>& progress, const std::string& job_id,
                                const std::vector<std::string>& args, double total_secs,
                                const std::atomic<bool>& cancel, const fs::path& output) {
  export_progress_emit(progress, job_id, 0, "encoding");
  auto made = ffmpeg_command();
  if (!made) return ExportOutcome::failed(made.error());
  FfmpegCommand command = std::move(*made);
  command.args(args);
  auto spawned = ffmpeg_spawn(command);
  if (!spawned) return ExportOutcome::failed("ffmpeg spawn failed: " + spawned.error());
  platform::ChildProcess& child = *spawned;
  // Listed for the program's exit for as long as the run holds the child.
  const RunningGroup running(child.pid());
  // ffmpeg takes key commands from standard input; with the pipe closed it finds the end of input
  // there.
  child.close_stdin();

  auto cancel_steps = [&] {
    // The order matters: the output is removed after the process has been waited for, so that
    // ffmpeg is no longer writing to it.
    child.kill();
    (void)child.wait();
    std::error_code ignored;
    fs::remove(output, ignored);
    return ExportOutcome::cancelled();
  };
  if (child.stderr_fd() < 0) return ExportOutcome::failed("ffmpeg iter failed: standard error is not readable");

  std::deque<std::string> kept;
  auto keep = [&](std::string text) {
    kept.push_back(std::move(text));
    if (kept.size() > kKeptLines) kept.pop_front();
  };
  // Starts below zero so that the first reading is sent even when it is 0 percent; after that,
  // equal percentages are dropped.
  std::int64_t last_percent = -1;
  auto read = child.read_stderr_lines(
      [&](std::string_view raw) {
        FfmpegLine line = ffmpeg_line_read(raw);
        if (line.kind == FfmpegLine::Kind::Log) keep(utf8_lossy(line.text));
        // Without a positive total there is nothing to measure against, so the run reports just
        // its opening zero. The negated test also covers a total that is not a number.
        if (line.kind != FfmpegLine::Kind::Progress || !(total_secs > 0)) return;
        auto seconds = ffmpeg_time_seconds(line.text);
        if (!seconds) return;
        const std::uint32_t percent = export_percent(*seconds, total_secs);
        if (percent == last_percent) return;
        last_percent = percent;
        export_progress_emit(progress, job_id, percent, "encoding");
      },
      [&] { return cancel.load(); }, kCancelCheck);
  // A read error does not end the run by itself. It joins the kept lines, and the exit status
  // still decides.
  if (!read) keep(read.error());
  // Checked after reading ends for whatever reason, so a cancel that is set by then wins even over
  // an ffmpeg that has just finished, and its output is removed.
  if (cancel.load()) return cancel_steps();

  auto status = child.wait();
  if (!status) return ExportOutcome::failed("ffmpeg wait failed: " + status.error());
  // A zero exit status is not enough; the output's metadata must be readable too.
  if (status->success() && metadata_readable(output)) return ExportOutcome::completed(utf8_lossy(output.string()));
  std::string text = "ffmpeg export failed.\n";
  for (std::size_t i = 0; i < kept.size(); ++i) text += (i ? "\n" : "") + kept[i];
  return ExportOutcome::failed(std::move(text));
}

void export_runs_end_all() {
  RunningGroups& running = running_groups();
  std::lock_guard guard(running.lock);
  // The negative id addresses the whole group, so whatever ffmpeg started ends with it. The lock
  // is held throughout, so the list cannot change during the walk.
  for (pid_t group : running.groups) ::kill(-group, SIGKILL);
}

std::vector<std::string> encoder_names_parse(std::string_view output) {
  std::vector<std::string> names;
  for (std::string_view rest = output; !rest.empty();) {
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; };
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < line.size() && words.size() < 2;) {
      while (i < line.size() && is_space(line[i])) ++i;
      std::size_t from = i;
      while (i < line.size() && !is_space(line[i])) ++i;
      if (i > from) words.push_back(line.substr(from, i - from));
    }
    // The second word of a listing line is the name: " V....D libx264 ..." gives "libx264". Legend
    // lines give entries such as "=", which do no harm because callers look for exact names.
    if (words.size() == 2) names.emplace_back(words[1]);
  }
  return names;
}

std::vector<std::string> ffmpeg_encoders_list(const std::string& ffmpeg) {
  using platform::Stdio;
  auto child = platform::ChildProcess::spawn({{ffmpeg, "-hide_banner", "-encoders"}, Stdio::Null, Stdio::Pipe, Stdio::Null});
  // A program that cannot be started or read yields an empty list, which makes the planner settle
  // on libx264.
  if (!child) return {};
  auto output = child->collect();
  (void)child->wait();
  if (!output) return {};
  return encoder_names_parse(utf8_lossy(output->out));
}

namespace {

bool hardware_encoder(std::string_view name) {
  return std::find(std::begin(kHardwareEncoders), std::end(kHardwareEncoders), name) != std::end(kHardwareEncoders);
}

}  // namespace

std::vector<std::string> ffmpeg_encoders_held(const std::string& ffmpeg) {
  static std::mutex lock;
  static std::map<std::pair<std::string, std::string>, bool> answers;  // (program, encoder) → usable
  const std::string key = program_key(ffmpeg);
  std::vector<std::string> held;
  for (std::string& name : ffmpeg_encoders_list(ffmpeg)) {
    if (hardware_encoder(name)) {
      std::unique_lock guard(lock);
      // Failed tests are remembered as well, so an encoder that becomes usable later is not
      // noticed until the program restarts.
      auto known = answers.find({key, name});
      if (known == answers.end()) {
        // The test can take up to twenty seconds, so it runs without the lock. Two threads may
        // then test the same encoder; emplace keeps the first answer, and the iterator is taken
        // anew because the map may have changed meanwhile.
        guard.unlock();
        const bool usable = test_encode_passes(ffmpeg, name);
        guard.lock();
        known = answers.emplace(std::pair{key, name}, usable).first;
      }
      if (!known->second) continue;
    }
    held.push_back(std::move(name));
  }
  return held;
}

std::optional<std::string> ffmpeg_hardware_encoder(const std::string& ffmpeg) {
  // Takes the first usable one in the order of ffmpeg's own listing, which need not be the order
  // the planner prefers.
  for (std::string& name : ffmpeg_encoders_held(ffmpeg))
    if (hardware_encoder(name)) return std::move(name);
  return std::nullopt;
}

}  // namespace qm::capture

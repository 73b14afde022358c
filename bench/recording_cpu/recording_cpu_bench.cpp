// What a recording costs in processor time and wakeups next to ffmpeg
// grabbing the same screen in the same seconds: 10 s at 1280x720, 30 fps,
// x264 veryfast at CRF 21 with a keyframe a second, from the X screen
// (shared memory), with a moving picture on it. The reference runs beside
// the recording, as a user would write it with the same settings:
//   ffmpeg -f x11grab -framerate 30 -i $DISPLAY -vf scale=1280:720:flags=bilinear
//          -pix_fmt yuv420p -c:v libx264 -preset veryfast -crf 21 -g 30 -t 10
// Both are measured alike, as a process's processor time and voluntary
// context switches (wakeups), ended threads included, over the span from
// the start to the file written out. It prints the ratios (goals: at most
// 1.3x the processor time, 2x the wakeups), where the recording's time went
// thread by thread, the frames missing from the file, and the frames of
// either file that repeat the picture before them (goal: no more than
// ffmpeg's). The program's own road here is past the renderer
// (DirectCapture); a second recording through the library's software
// renderer is measured for the record. Outside the desktop harness it starts
// itself inside one. QM_BENCH_LOG=1 shows the log, QM_BENCH_KEEP=1 keeps the
// files.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "capture/session/recording_output.h"
#include "capture/session/session_build.h"
#include "diag/log.h"
#include "diag/vitals.h"
#include "platform/child_process.h"
#include "platform/data_dir.h"
#include "support/desktop_harness.h"

namespace {
namespace fs = std::filesystem;
using namespace qm;
constexpr double kSeconds = 10;
constexpr int kFps = 30;


// The processor time of each of our threads by thread id, with its name.
struct ThreadTime {
  std::string name;
  double seconds = 0;
};

std::map<std::string, ThreadTime> thread_times() {
  std::map<std::string, ThreadTime> times;
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    times[entry.path().filename().string()] = {stat.substr(open + 1, close - open - 1), (utime + stime) / ticks};
  }
  return times;
}

// A thread's name without its number ("llvmpipe-3" → "llvmpipe-N"), so a
// pool's threads add up under one name.
std::string thread_group(std::string name) {
  auto digits = name.find_last_not_of("0123456789");
  if (digits != std::string::npos && digits + 1 < name.size()) name = name.substr(0, digits + 1) + "N";
  return name;
}

std::vector<std::pair<std::string, double>> thread_groups_spent(const std::map<std::string, ThreadTime>& before,
                                                                 const std::map<std::string, ThreadTime>& after) {
  std::map<std::string, double> groups;
  for (const auto& [tid, now] : after) {
    auto then = before.find(tid);
    groups[thread_group(now.name)] += now.seconds - (then == before.end() ? 0 : then->second.seconds);
  }
  std::vector<std::pair<std::string, double>> sorted(groups.begin(), groups.end());
  std::ranges::sort(sorted, [](const auto& a, const auto& b) { return a.second > b.second; });
  return sorted;
}

std::string run_out(std::vector<std::string> argv) {
  auto child = platform::ChildProcess::spawn({std::move(argv), platform::Stdio::Null, platform::Stdio::Pipe,
                                              platform::Stdio::Pipe});
  if (!child) return {};
  auto output = child->collect();
  (void)child->wait();
  return output ? output->out : std::string();
}

struct Frames {
  long counted = 0;
  double duration = 0;
};

// The video stream alone: the file's duration also spans the audio track,
// which may run a few milliseconds longer.
Frames frames_of(const fs::path& file) {
  std::istringstream out(run_out({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                  "stream=nb_read_frames,duration", "-of", "default=nw=1", file.string()}));
  Frames f;
  std::string line;
  while (std::getline(out, line)) {
    if (line.starts_with("nb_read_frames=")) f.counted = std::atol(line.c_str() + 15);
    if (line.starts_with("duration=")) f.duration = std::atof(line.c_str() + 9);
  }
  return f;
}

// The mean luma of the first second's frames (16 is black in the partial
// range both files use): the two must show the same picture, and a black
// recording costs little.
double mean_luma(const fs::path& file) {
  std::istringstream out(run_out({"ffmpeg", "-v", "error", "-i", file.string(), "-frames:v", "30", "-vf",
                                  "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-", "-f", "null", "-"}));
  double sum = 0;
  int n = 0;
  std::string line;
  constexpr std::string_view key = "lavfi.signalstats.YAVG=";
  while (std::getline(out, line))
    if (line.starts_with(key)) {
      sum += std::atof(line.c_str() + key.size());
      ++n;
    }
  return n ? sum / n : 0;
}

// Frames that show the same picture as the one before them. The moving
// picture changes at every frame, so each such frame is a repeat, whoever
// repeated it: the library as it rendered late, or the capture that had no
// new picture yet.
long repeated_pictures(const fs::path& file) {
  std::istringstream out(run_out({"ffmpeg", "-v", "error", "-i", file.string(), "-map", "0:v", "-vf",
                                  "tblend=all_mode=difference,signalstats,metadata=print:key=lavfi.signalstats.YAVG:"
                                  "file=-",
                                  "-f", "null", "-"}));
  long repeats = 0;
  std::string line;
  constexpr std::string_view key = "lavfi.signalstats.YAVG=";
  while (std::getline(out, line))
    if (line.starts_with(key) && std::atof(line.c_str() + key.size()) < 0.05) ++repeats;
  return repeats;
}

// Keeps the library's own account of frames it skipped or lagged, which it
// logs when the recording stops, and the pipeline the session chose.
class FrameLines : public log::Layer {
 public:
  log::Level max_level() const override { return verbose_ ? log::Level::Debug : log::Level::Info; }
  void on_event(const log::Record& record) override {
    if (verbose_) std::fprintf(stderr, "%s\n", log::format_line(record, false).c_str());
    if (record.message.find("frames") == std::string::npos &&
        record.message.find("software rendering") == std::string::npos)
      return;
    std::lock_guard lock(mutex_);
    lines_.push_back(record.message);
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }
  // The count after `phrase` in the library's lines, 0 when it logged none
  // (it logs these only when they are not 0).
  long count_after(std::string_view phrase) {
    std::lock_guard lock(mutex_);
    for (const std::string& line : lines_)
      if (auto at = line.find(phrase); at != std::string::npos) return std::atol(line.c_str() + at + phrase.size());
    return 0;
  }

 private:
  const bool verbose_ = std::getenv("QM_BENCH_LOG") != nullptr;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Processor time and voluntary context switches (each one a wakeup) of a
// process's threads, ended ones included.
struct Usage {
  double cpu = 0;
  long wakeups = 0;
  Usage operator-(const Usage& o) const { return {cpu - o.cpu, wakeups - o.wakeups}; }
};

Usage usage_of(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return {usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
          usage.ru_nvcsw};
}

// The reference: ffmpeg grabbing the same screen with the recording's
// settings, as a user who wants them would write it (x264 veryfast at CRF
// 21, a keyframe a second, 4:2:0 as the recording, the same bilinear
// scale), started beside the recording so the two run in the same seconds.
platform::ChildProcess grab_start(const fs::path& file) {
  const char* display = std::getenv("DISPLAY");
  auto child = platform::ChildProcess::spawn(
      {.argv = {"ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-framerate", std::to_string(kFps), "-i",
                display ? display : ":0", "-vf", "scale=1280:720:flags=bilinear", "-pix_fmt", "yuv420p", "-c:v",
                "libx264", "-preset", "veryfast", "-crf", "21", "-g", std::to_string(kFps), "-t",
                fmt::format("{}", kSeconds), file.string()},
       .out = platform::Stdio::Null,
       .err = platform::Stdio::Null});
  if (!child) {
    std::fprintf(stderr, "recording_cpu: ffmpeg: %s\n", child.error().c_str());
    std::exit(1);
  }
  return std::move(*child);
}

struct Side {
  Usage usage;
  double wall = 0;
  Frames frames;
  long repeats = 0;
};

struct Run {
  Side ours, ffmpeg;
  std::vector<std::pair<std::string, double>> threads;
  double threads_ended = 0;
  long lagged = 0, skipped = 0;
  double luma = 0, reference_luma = 0;
};

// One recording of kSeconds with ffmpeg's grab beside it.
Result<Run> run_side_by_side(const fs::path& dir, bool direct, FrameLines& frame_lines) {
  capture::CaptureSessionDeps deps;
  // A game without a window: the whole X screen is captured.
  deps.game_pid = [] { return std::optional<std::uint32_t>(static_cast<std::uint32_t>(::getpid())); };
  deps.video_config = [] {
    capture::VideoConfig config;
    config.resolution = capture::VideoResolution::P720;
    config.fps = kFps;
    config.encoder = capture::VideoEncoderChoice::X264;
    config.encoder_speed = capture::EncoderSpeed::Balanced;  // x264 veryfast
    config.rate_control = capture::RateControl::Cqp;         // CRF
    config.quality = 21;
    return config;
  };
  deps.audio_config = [] { return capture::AudioConfig{}; };
  deps.data_dir = dir / "data";
  deps.direct_capture = direct;
  auto session = TRY(capture::capture_session_build(deps));
  frame_lines.clear();

  const std::string name = direct ? "direct" : "renderer";
  const fs::path recording = dir / (name + ".mp4"), grabbed = dir / (name + "-ffmpeg.mp4");
  Run run;
  const auto threads_before = thread_times();
  const Usage self_before = usage_of(RUSAGE_SELF), children_before = usage_of(RUSAGE_CHILDREN);
  const auto began = std::chrono::steady_clock::now();
  platform::ChildProcess ffmpeg = grab_start(grabbed);
  TRY(capture::recording_output_start(session, recording));
  std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
  auto stopped = session.context->output_stop(session.recording->output);
  run.ours.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  run.ours.usage = usage_of(RUSAGE_SELF) - self_before;
  const auto threads_after = thread_times();
  (void)ffmpeg.wait();
  run.ffmpeg.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  run.ffmpeg.usage = usage_of(RUSAGE_CHILDREN) - children_before;
  session.recording.reset();
  diag::vitals_set_recording(false);
  TRY(stopped);
  { capture::CaptureSession ended = std::move(session); }

  double listed = 0;
  for (const auto& [group, seconds] : thread_groups_spent(threads_before, threads_after)) {
    listed += seconds;
    if (seconds >= 0.05) run.threads.push_back({group, seconds});
  }
  // The encoders' worker threads (x264's among them) end with the output.
  run.threads_ended = run.ours.usage.cpu - listed;
  run.lagged = frame_lines.count_after("lagged frames due to rendering lag/stalls: ");
  run.skipped = frame_lines.count_after("skipped frames due to encoding lag: ");
  run.ours.frames = frames_of(recording);
  run.ffmpeg.frames = frames_of(grabbed);
  run.ours.repeats = repeated_pictures(recording);
  run.ffmpeg.repeats = repeated_pictures(grabbed);
  run.luma = mean_luma(recording);
  run.reference_luma = mean_luma(grabbed);
  return run;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "recording_cpu: %s\n", why.c_str());
  return 1;
}

void report(const char* title, const Run& run, FrameLines& frame_lines) {
  const auto per_second = [](const Side& side) { return side.usage.wakeups / std::max(side.wall, 0.001); };
  std::printf("%s: %.2f s of processor time in %.2f s, %.0f wakeups a second, %ld frames in %.2f s\n", title,
              run.ours.usage.cpu, run.ours.wall, per_second(run.ours), run.ours.frames.counted,
              run.ours.frames.duration);
  for (const auto& [group, seconds] : run.threads) std::printf("  thread %-16s %6.2f s\n", group.c_str(), seconds);
  std::printf("  threads ended by the stop   %6.2f s\n", run.threads_ended);
  std::printf("  beside it, ffmpeg x11grab: %.2f s of processor time in %.2f s, %.0f wakeups a second, %ld frames "
              "in %.2f s\n",
              run.ffmpeg.usage.cpu, run.ffmpeg.wall, per_second(run.ffmpeg), run.ffmpeg.frames.counted,
              run.ffmpeg.frames.duration);
  std::printf("  picture: mean luma %.1f, ffmpeg's %.1f%s\n", run.luma, run.reference_luma,
              std::abs(run.luma - run.reference_luma) > 10 ? " (NOT the same picture: the ratio means nothing)" : "");
  std::printf("  frames the library repeated as it rendered late: %ld, skipped as encoding lagged: %ld\n", run.lagged,
              run.skipped);
  (void)frame_lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qm::bench::in_desktop_harness(QM_SOURCE_DIR "/scripts/with-desktop", argc, argv))
    return fail("cannot start the desktop harness");
  auto frame_lines_owner = std::make_unique<FrameLines>();
  FrameLines& frame_lines = *frame_lines_owner;
  {
    std::vector<std::unique_ptr<log::Layer>> layers;
    layers.push_back(std::move(frame_lines_owner));
    log::install_layers(std::move(layers));
  }
  std::string pattern = (fs::temp_directory_path() / "qm-bench-recording.XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());

  // The moving picture is drawn without OpenGL: through Mesa's software
  // renderer ffplay alone took almost half of two processors, a load that
  // neither side is measured for but both would have to run beside.
  auto picture = platform::ChildProcess::spawn(
      {.argv = {"env", "SDL_RENDER_DRIVER=software", "SDL_FRAMEBUFFER_ACCELERATION=0", "ffplay", "-v", "error", "-f",
                "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-an", "-noborder", "-left", "0", "-top", "0"},
       .err = platform::Stdio::Null});
  if (!picture) return fail("ffplay: " + picture.error());
  std::this_thread::sleep_for(std::chrono::seconds(2));

  // The road a recording takes here (past the renderer), then the library's
  // renderer for the record, each with ffmpeg beside it.
  auto direct = run_side_by_side(dir, true, frame_lines);
  if (!direct) return fail(direct.error());
  auto rendered = run_side_by_side(dir, false, frame_lines);
  picture->kill();
  (void)picture->wait();
  report("recording (past the renderer)", *direct, frame_lines);
  if (rendered) report("recording through the library's software renderer", *rendered, frame_lines);
  else std::printf("recording through the library's software renderer: %s\n", rendered.error().c_str());

  const Run& run = *direct;
  if (run.ffmpeg.usage.cpu > 0)
    std::printf("ratio recording / ffmpeg x11grab beside it: %.2fx (goal <= 1.3)\n",
                run.ours.usage.cpu / run.ffmpeg.usage.cpu);
  if (rendered && rendered->ffmpeg.usage.cpu > 0)
    std::printf("ratio through the renderer / ffmpeg x11grab beside it: %.2fx (for the record)\n",
                rendered->ours.usage.cpu / rendered->ffmpeg.usage.cpu);
  const double our_rate = run.ours.usage.wakeups / run.ours.wall;
  const double their_rate = run.ffmpeg.usage.wakeups / run.ffmpeg.wall;
  if (their_rate > 0)
    std::printf("ratio wakeups / ffmpeg's: %.2fx (goal <= 2; %.0f and %.0f a second)\n", our_rate / their_rate,
                our_rate, their_rate);
  const long expected = std::lround(run.ours.frames.duration * kFps);
  std::printf("frames missing from the file: %ld of %ld (goal 0)\n",
              std::max(0L, expected - run.ours.frames.counted), expected);
  std::printf("repeated pictures in the file: %ld (goal at most ffmpeg's: %ld)\n", run.ours.repeats,
              run.ffmpeg.repeats);
  if (std::getenv("QM_BENCH_KEEP")) {
    std::printf("files kept in %s\n", dir.c_str());
  } else {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return 0;
}

// What a recording costs in processor time next to ffmpeg grabbing the same
// screen, in the same run: 10 s at 1280×720, 30 fps, x264 veryfast from the
// X screen (xshm), with a moving picture on it. The recording's side is the
// program (every thread) plus its mux helper; the reference is
//   ffmpeg -f x11grab -framerate 30 -i $DISPLAY -vf scale=1280:720
//          -c:v libx264 -preset veryfast -t 10
// Both are measured alike: the processor time of the process and of the
// children it has waited for, over the span from the start of the recording
// (of ffmpeg) to its end, its file written out. The reference runs once
// before the recording and once after it, against the machine's drifting
// load; the two files must show the same picture. It prints the ratio
// (goal <= 2), where the recording's time went, thread by thread, and the
// frames the recording lacks (goal 0), those the library repeated because it
// rendered too late among them, and the frames of either file that repeat
// the picture before them. Outside the desktop harness it starts itself
// inside one. QM_BENCH_LOG=1 shows the log, QM_BENCH_KEEP=1 keeps the files.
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

double cpu_seconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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

struct Grab {
  double cpu = 0, wall = 0;
};

// The reference: ffmpeg grabbing the same screen; its processor time is a
// waited-for child's, read as the recording's helper is.
Grab grab(const fs::path& file) {
  const double before = cpu_seconds(RUSAGE_CHILDREN);
  const auto began = std::chrono::steady_clock::now();
  const char* display = std::getenv("DISPLAY");
  run_out({"ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-framerate", "30", "-i", display ? display : ":0", "-vf",
           "scale=1280:720", "-c:v", "libx264", "-preset", "veryfast", "-t", "10", file.string()});
  return {cpu_seconds(RUSAGE_CHILDREN) - before, std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count()};
}

int fail(const std::string& why) {
  std::fprintf(stderr, "recording_cpu: %s\n", why.c_str());
  return 1;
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
  // The machine's load drifts: the reference runs once before the recording
  // and once after it, and the ratio takes their mean.
  const fs::path grabbed = dir / "grab.mp4";
  const Grab first = grab(dir / "grab-first.mp4");

  capture::CaptureSessionDeps deps;
  // A game without a window: the whole X screen is captured.
  deps.game_pid = [] { return std::optional<std::uint32_t>(static_cast<std::uint32_t>(::getpid())); };
  deps.video_config = [] {
    capture::VideoConfig config;
    config.resolution = capture::VideoResolution::P720;
    config.fps = kFps;
    config.encoder = capture::VideoEncoderChoice::X264;
    config.encoder_speed = capture::EncoderSpeed::Balanced;  // x264 veryfast
    return config;
  };
  deps.audio_config = [] { return capture::AudioConfig{}; };
  deps.data_dir = dir / "data";
  auto session = capture::capture_session_build(deps);
  if (!session) return fail(session.error());

  // The mux helper is our child through a shell; the library waits for it
  // when the output stops, so its whole time lands in our children's share.
  const fs::path recording = dir / "rec.mp4";
  const auto threads_before = thread_times();
  const double self_before = cpu_seconds(RUSAGE_SELF);
  const double helper_before = cpu_seconds(RUSAGE_CHILDREN);
  const auto began = std::chrono::steady_clock::now();
  if (auto started = capture::recording_output_start(*session, recording); !started) return fail(started.error());
  std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
  auto stopped = session->context->output_stop(session->recording->output);
  const double recording_wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const double program = cpu_seconds(RUSAGE_SELF) - self_before;
  const double helper = cpu_seconds(RUSAGE_CHILDREN) - helper_before;
  const auto threads_after = thread_times();
  const double ours = program + helper;
  session->recording.reset();
  diag::vitals_set_recording(false);
  if (!stopped) return fail(stopped.error());
  // The library renders for as long as the session lives; the reference runs
  // without it, as the recording ran without the reference.
  { capture::CaptureSession ended = std::move(*session); }

  const Grab second = grab(grabbed);
  const double reference = (first.cpu + second.cpu) / 2;
  picture->kill();
  (void)picture->wait();

  const Frames recorded = frames_of(recording);
  const Frames reference_frames = frames_of(grabbed);
  const long expected = std::lround(recorded.duration * kFps);
  std::printf("recording: %.2f s of processor time in %.2f s (program %.2f s, mux helper %.2f s), %ld frames in %.2f s\n",
              ours, recording_wall, program, helper, recorded.counted, recorded.duration);
  double listed = 0;
  for (const auto& [group, seconds] : thread_groups_spent(threads_before, threads_after)) {
    listed += seconds;
    if (seconds >= 0.05) std::printf("  thread %-16s %6.2f s\n", group.c_str(), seconds);
  }
  // The encoders' worker threads (x264's among them) end with the output.
  std::printf("  threads ended by the stop %6.2f s\n", program - listed);
  for (const std::string& line : frame_lines.lines()) std::printf("  log: %s\n", line.c_str());
  std::printf("ffmpeg x11grab: %.2f s of processor time (%.2f s before the recording in %.2f s, %.2f s after it in "
              "%.2f s), %ld frames in %.2f s\n",
              reference, first.cpu, first.wall, second.cpu, second.wall, reference_frames.counted,
              reference_frames.duration);
  const double luma = mean_luma(recording), reference_luma = mean_luma(grabbed);
  std::printf("picture: mean luma %.1f, ffmpeg's %.1f%s\n", luma, reference_luma,
              std::abs(luma - reference_luma) > 10 ? " (NOT the same picture: the ratio means nothing)" : "");
  if (reference > 0) std::printf("ratio recording / ffmpeg x11grab: %.2fx (goal <= 2)\n", ours / reference);
  // A frame the library did not render in time is repeated in the file: the
  // viewer sees it as lost all the same.
  const long missing = std::max(0L, expected - recorded.counted);
  const long lagged = frame_lines.count_after("lagged frames due to rendering lag/stalls: ");
  const long skipped = frame_lines.count_after("skipped frames due to encoding lag: ");
  const long dropped = frame_lines.count_after("dropped frames due to insufficient bandwidth/connection stalls: ");
  std::printf("dropped frames: %ld of %ld (goal 0): %ld missing from the file, %ld repeated as rendering lagged, "
              "%ld skipped as encoding lagged, %ld dropped by the output\n",
              missing + lagged + skipped + dropped, expected, missing, lagged, skipped, dropped);
  std::printf("repeated pictures in the file: %ld (goal 0; ffmpeg's file: %ld)\n", repeated_pictures(recording),
              repeated_pictures(grabbed));
  if (std::getenv("QM_BENCH_KEEP")) {
    std::printf("files kept in %s\n", dir.c_str());
  } else {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return 0;
}

// What a recording costs in processor time next to ffmpeg grabbing the same
// screen, in the same run: 10 s at 1280×720, 30 fps, x264 veryfast from the
// X screen (xshm), with a moving picture on it. The recording's side is the
// program (every thread) plus its mux helper; the reference is
//   ffmpeg -f x11grab -framerate 30 -i $DISPLAY -vf scale=1280:720
//          -c:v libx264 -preset veryfast -t 10
// It prints the ratio (goal ≤ 2) and the frames the recording lacks against
// 30 per second of its length (goal 0). Outside the desktop harness it
// starts itself inside one.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture/session/recording_output.h"
#include "capture/session/session_build.h"
#include "diag/vitals.h"
#include "platform/child_process.h"
#include "platform/data_dir.h"

namespace {
namespace fs = std::filesystem;
using namespace qm;
constexpr double kSeconds = 10;

double cpu_seconds(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// utime + stime of the processes named `comm`, from /proc. The helper is
// started through a shell, so it need not be our own child; the harness's
// process space holds no other.
double children_cpu_seconds(std::string_view comm) {
  double total = 0;
  const long ticks = ::sysconf(_SC_CLK_TCK);
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (stat.substr(open + 1, close - open - 1) != comm) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    total += (utime + stime) / static_cast<double>(ticks);
  }
  return total;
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

Frames frames_of(const fs::path& file) {
  std::istringstream out(run_out({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                  "stream=nb_read_frames:format=duration", "-of", "default=nw=1:nk=1",
                                  file.string()}));
  Frames f;
  out >> f.counted >> f.duration;
  return f;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "recording_cpu: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* audio = std::getenv("QM_AUDIO_SERVER");
  if (!audio || std::string_view(audio) != "1") {
    std::vector<char*> args = {const_cast<char*>(QM_SOURCE_DIR "/scripts/with-desktop"), const_cast<char*>("--audio")};
    std::string self = platform::executable_path().string();
    args.push_back(self.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    return fail("cannot start the desktop harness");
  }
  std::string pattern = (fs::temp_directory_path() / "qm-bench-recording.XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());

  auto picture = platform::ChildProcess::spawn(
      {.argv = {"ffplay", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-an", "-noborder",
                "-left", "0", "-top", "0"},
       .err = platform::Stdio::Null});
  if (!picture) return fail("ffplay: " + picture.error());
  std::this_thread::sleep_for(std::chrono::seconds(2));

  capture::CaptureSessionDeps deps;
  // A game without a window: the whole X screen is captured.
  deps.game_pid = [] { return std::optional<std::uint32_t>(static_cast<std::uint32_t>(::getpid())); };
  deps.video_config = [] {
    capture::VideoConfig config;
    config.resolution = capture::VideoResolution::P720;
    config.fps = 30;
    config.encoder = capture::VideoEncoderChoice::X264;
    config.encoder_speed = capture::EncoderSpeed::Balanced;  // x264 veryfast
    return config;
  };
  deps.audio_config = [] { return capture::AudioConfig{}; };
  deps.data_dir = dir / "data";
  auto session = capture::capture_session_build(deps);
  if (!session) return fail(session.error());

  const fs::path recording = dir / "rec.mp4";
  const double self_before = cpu_seconds(RUSAGE_SELF);
  if (auto started = capture::recording_output_start(*session, recording); !started) return fail(started.error());
  std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
  const double mux = children_cpu_seconds("obs-ffmpeg-mux");
  auto stopped = session->context->output_stop(session->recording->output);
  const double ours = cpu_seconds(RUSAGE_SELF) - self_before + mux;
  session->recording.reset();
  diag::vitals_set_recording(false);
  if (!stopped) return fail(stopped.error());

  const fs::path grabbed = dir / "grab.mp4";
  const double children_before = cpu_seconds(RUSAGE_CHILDREN);
  const char* display = std::getenv("DISPLAY");
  run_out({"ffmpeg", "-v", "error", "-y", "-f", "x11grab", "-framerate", "30", "-i", display ? display : ":0", "-vf",
           "scale=1280:720", "-c:v", "libx264", "-preset", "veryfast", "-t", "10", grabbed.string()});
  const double reference = cpu_seconds(RUSAGE_CHILDREN) - children_before;
  picture->kill();
  (void)picture->wait();

  const Frames recorded = frames_of(recording);
  const long expected = std::lround(recorded.duration * 30);
  std::printf("recording: %.2f s of processor time (mux helper %.2f s), %ld frames in %.2f s\n", ours, mux,
              recorded.counted, recorded.duration);
  std::printf("ffmpeg x11grab: %.2f s of processor time\n", reference);
  if (reference > 0) std::printf("ratio recording / ffmpeg x11grab: %.2fx (goal <= 2)\n", ours / reference);
  std::printf("dropped frames: %ld (goal 0)\n", std::max(0L, expected - recorded.counted));
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}

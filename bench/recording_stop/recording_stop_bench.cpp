// How often a recording fails to stop in time: the capture engine's stop
// path, run again and again under load, through the engine as the program
// uses it (a copy of the tone client named "deadlock.exe" with a window is
// the game). Each round starts a recording, lets it write a few fragments,
// starts a short child meanwhile (as an export or the file opener would),
// then stops it: by StopRecording, or every third round by Stop, which
// also shuts the library down. A stop that passes 3 s is a stall; the
// program's and the mux helper's thread stacks are then written beside the
// recordings (gdb), so the stall can be read afterwards.
//   bench_recording_stop [ROUNDS]   (default 50; QM_BENCH_LOAD=N load
//   encoders beside it, default 2; QM_BENCH_KEEP=1 keeps the folder)
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/desktop_harness.h"
#include "capture/engine/engine_exchange.h"
#include "capture/manager.h"
#include "capture/store/capture_settings.h"
#include "diag/log.h"
#include "platform/child_process.h"
#include "tone_client/tone_client.h"

namespace {
namespace fs = std::filesystem;
using namespace qm;
using Steady = std::chrono::steady_clock;
constexpr auto kStall = std::chrono::seconds(3);

// Counts the engine's forced stops.
class StopLines : public log::Layer {
 public:
  log::Level max_level() const override { return std::getenv("QM_BENCH_LOG") ? log::Level::Info : log::Level::Warn; }
  void on_event(const log::Record& record) override {
    if (record.message.find("forcing it to stop") != std::string::npos) ++forced;
    if (std::getenv("QM_BENCH_LOG")) std::fprintf(stderr, "%s\n", log::format_line(record, false).c_str());
  }
  std::atomic<int> forced{0};
};

std::vector<pid_t> pids_named(std::string_view comm) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "comm");
    std::string line;
    std::getline(in, line);
    if (line == comm) found.push_back(static_cast<pid_t>(std::stoi(name)));
  }
  return found;
}

void stacks_write(pid_t pid, const fs::path& file) {
  auto gdb = platform::ChildProcess::spawn({.argv = {"gdb", "-batch", "-nx", "-p", std::to_string(pid), "-ex",
                                                     "thread apply all bt"},
                                            .out = platform::Stdio::Pipe,
                                            .err = platform::Stdio::Pipe});
  if (!gdb) return;
  auto output = gdb->collect();
  (void)gdb->wait();
  std::ofstream(file) << (output ? output->out + output->err : std::string("gdb gave nothing"));
}

// Takes the stacks once when a stop runs past the stall bound.
class StallWatch {
 public:
  explicit StallWatch(fs::path dir) : dir_(std::move(dir)), thread_([this] { run(); }) {}
  ~StallWatch() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void begin(int round) {
    std::lock_guard lock(mutex_);
    round_ = round;
    since_ = Steady::now();
    watching_ = true;
    wake_.notify_all();
  }
  void end() {
    std::lock_guard lock(mutex_);
    watching_ = false;
    wake_.notify_all();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    while (!ending_) {
      if (!watching_) {
        wake_.wait(lock);
        continue;
      }
      const int round = round_;
      if (wake_.wait_until(lock, since_ + kStall, [&] { return ending_ || !watching_ || round_ != round; })) continue;
      lock.unlock();
      const fs::path base = dir_ / ("stall-" + std::to_string(round));
      std::fprintf(stderr, "round %d: stop past 3 s, stacks in %s-*.txt\n", round, base.c_str());
      stacks_write(::getpid(), base.string() + "-program.txt");
      for (pid_t helper : pids_named("obs-ffmpeg-mux"))
        stacks_write(helper, base.string() + "-helper-" + std::to_string(helper) + ".txt");
      lock.lock();
      while (!ending_ && watching_ && round_ == round) wake_.wait(lock);
    }
  }

  fs::path dir_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false, watching_ = false;
  int round_ = 0;
  Steady::time_point since_;
  std::thread thread_;
};

int moof_count(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  int count = 0;
  char header[8];
  while (in.read(header, 8)) {
    std::uint64_t size = (std::uint64_t(std::uint8_t(header[0])) << 24) | (std::uint64_t(std::uint8_t(header[1])) << 16) |
                         (std::uint64_t(std::uint8_t(header[2])) << 8) | std::uint64_t(std::uint8_t(header[3]));
    if (std::string_view(header + 4, 4) == "moof") ++count;
    if (size < 8) break;
    in.seekg(static_cast<std::streamoff>(size - 8), std::ios::cur);
  }
  return count;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "recording_stop: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (!qm::bench::in_desktop_harness(QM_SOURCE_DIR "/scripts/with-desktop", argc, argv)) return 1;
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 50;
  auto lines_owner = std::make_unique<StopLines>();
  StopLines& lines = *lines_owner;
  {
    std::vector<std::unique_ptr<log::Layer>> layers;
    layers.push_back(std::move(lines_owner));
    log::install_layers(std::move(layers));
  }
  std::string pattern = (fs::temp_directory_path() / "qm-bench-stop.XXXXXX").string();
  const fs::path dir = ::mkdtemp(pattern.data());
  ::setenv("LOCALAPPDATA", dir.c_str(), 1);
  {
    auto store = capture::clip_store_open();
    if (!capture::capture_setting_put(*store, capture::kCaptureDirKey, (dir / "captures").string()))
      return fail("cannot set the capture folder");
  }

  // Other encoders on the same processors, as on a machine that exports a
  // reel while it records.
  std::vector<platform::ChildProcess> load;
  const int loaders = std::getenv("QM_BENCH_LOAD") ? std::atoi(std::getenv("QM_BENCH_LOAD")) : 2;
  for (int i = 0; i < loaders; ++i) {
    auto encoder = platform::ChildProcess::spawn(
        {.argv = {"ffmpeg", "-v", "quiet", "-re", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30", "-c:v",
                  "libx264", "-preset", "veryfast", "-f", "null", "-"},
         .err = platform::Stdio::Null});
    if (!encoder) return fail("ffmpeg: " + encoder.error());
    load.push_back(std::move(*encoder));
  }

  const fs::path module = dir / "steamapps" / "common" / "Deadlock" / "game" / "bin" / "client.dll";
  fs::create_directories(module.parent_path());
  std::ofstream(module, std::ios::binary) << std::string(8192, 'M');
  testing::ToneOptions options;
  options.play = true;
  options.map_file = module;
  options.windows = {{"Deadlock", "deadlock.exe"}};
  auto game = testing::ToneClient::start("deadlock.exe", options);
  if (!game) return fail(game.error());

  auto manager = capture::capture_manager_new();
  if (!manager) return fail(manager.error());
  capture::CaptureSender sender = capture::capture_engine_sender(**manager);
  int stalls = 0, failures = 0;
  double longest = 0, total = 0;
  {
    StallWatch watch(dir);
    for (int round = 1; round <= rounds; ++round) {
      const fs::path file = dir / "captures" / "matches" / ("rec_" + std::to_string(round) + ".mp4");
      auto started = capture::recording_start_request(sender, file);
      if (!started) return fail("round " + std::to_string(round) + ": " + started.error());
      for (int i = 0; i < 200 && moof_count(file) < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // A child started while the recording runs must not hold its mux pipe.
      auto child = platform::ChildProcess::spawn({.argv = {"sleep", "30"}});
      const bool whole_session = round % 3 == 0;
      const auto began = Steady::now();
      watch.begin(round);
      Result<void> stopped = Ok();
      if (whole_session) {
        stopped = capture::capture_stop_request(sender);
      } else if (auto ended = capture::recording_stop_request(sender); !ended) {
        stopped = Err(ended.error());
      }
      watch.end();
      const double seconds = std::chrono::duration<double>(Steady::now() - began).count();
      if (child) child->kill();
      total += seconds;
      longest = std::max(longest, seconds);
      if (seconds > std::chrono::duration<double>(kStall).count()) ++stalls;
      if (!stopped) {
        ++failures;
        std::fprintf(stderr, "round %d: %s\n", round, stopped.error().c_str());
      }
      std::printf("round %2d: %s in %.2f s%s\n", round, whole_session ? "Stop         " : "StopRecording", seconds,
                  stopped ? "" : " (failed)");
      std::fflush(stdout);
    }
  }
  (void)capture::capture_stop_request(sender);
  for (auto& encoder : load) encoder.kill();
  game->reset();
  std::printf("stops: %d, stalls past 3 s: %d (goal 0), failed: %d, forced: %d, mean %.2f s, longest %.2f s\n",
              rounds, stalls, failures, lines.forced.load(), total / rounds, longest);
  if (std::getenv("QM_BENCH_KEEP") || stalls > 0) {
    std::printf("folder kept: %s\n", dir.c_str());
  } else {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::fflush(nullptr);
  // The engine thread is detached, as in the program: no static destructor
  // may run under it.
  _exit(stalls == 0 && failures == 0 ? 0 : 1);
}

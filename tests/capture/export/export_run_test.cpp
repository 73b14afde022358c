// The export's ffmpeg run against stand-in ffmpeg scripts: progress, the
// kept log lines of a failure, cancellation, and the libx264 retry after a
// failed hardware run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <thread>

#include "capture/clip_store_fixture.h"
#include "capture/export/export_job.h"
#include "capture/export/export_plan.h"
#include "capture/export/export_run.h"
#include "capture/export/export_script.h"
#include "capture/ffmpeg/ffmpeg_fixture.h"
#include "capture/ffmpeg/locate.h"
#include "fixtures/dispatch.h"
#include "fixtures/eventually.h"
#include "platform/child_process.h"
#include "platform/data_dir.h"
#include "support/test_host.h"

namespace qm::capture {
namespace {

namespace fs = std::filesystem;
using qm::testing::eventually;

// Answers the location probe, the encoder listing and the one-frame test
// encode; `run` is the body of an export run (its graph inline or in a
// script file, which goes to graphs.log), with $out the output file. Any other call (a media probe) finds nothing.
std::string fake_ffmpeg(const std::string& run, bool test_encode_passes = true) {
  return "case \" $* \" in\n"
         "  *' -version '*) exit 0;;\n"
         "  *' -encoders '*) printf ' V....D h264_nvenc           NVIDIA NVENC\\n V....D libx264  x264\\n'; exit 0;;\n"
         "  *' -frames:v '*) exit " + std::string(test_encode_passes ? "0" : "1") + ";;\n"
         "  *' -filter_complex '*|*' -filter_complex_script '*) ;;\n"
         "  *) exit 1;;\n"
         "esac\n"
         "for last; do :; done\n"
         "out=${last#file:}\n"
         "echo \"$*\" >> \"$(dirname \"$0\")/runs.log\"\n"
         "prev=; for a; do\n"
         "  [ \"$prev\" = -filter_complex_script ] && { cat \"${a#file:}\"; echo; } >> \"$(dirname \"$0\")/graphs.log\"\n"
         "  prev=$a\n"
         "done\n" + run;
}

class ExportRun : public testing::OpenClipStoreTest {
 protected:
  void use(const std::string& body) {
    testing::write_script(bin_ / "ffmpeg", "#!/bin/sh\n" + body);
  }
  std::vector<Json> events(std::string_view name) const {
    std::vector<Json> out;
    for (const auto& e : qm::test::test_host_of(app_)->events())
      if (e.name == name) out.push_back(e.payload);
    return out;
  }
  std::vector<std::uint32_t> percents() const {
    std::vector<std::uint32_t> out;
    for (const Json& e : events("export_progress")) out.push_back(e.at("percent").get<std::uint32_t>());
    return out;
  }
  std::vector<std::string> runs() const {
    std::vector<std::string> out;
    std::istringstream lines(testing::read_file(bin_ / "runs.log"));
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
  }
  ExportOutcome run(double total) {
    return export_ffmpeg_run(senders_.progress, "job", {"-filter_complex", "x", "-y", "file:" + output_.string()}, total, cancel_,
                             output_);
  }

  fs::path bin_ = root_ / "bin";
  fs::path output_ = root_ / "out.mp4";
  qm::test::ScopedEnv path_{"PATH", bin_.string() + ":/usr/bin:/bin"};
  // The handle hears what the export sends.
  shell::AppHandle app_ = qm::test::test_app_handle();
  ExportEvents senders_{shell::EventSender(app_, kExportProgressEvent), shell::EventSender(app_, kExportDoneEvent),
                        shell::EventSender(app_, kExportFailedEvent), shell::EventSender(app_, kCaptureErrorEvent)};
  std::atomic<bool> cancel_{false};
};

TEST_F(ExportRun, ProgressFromStatusLines) {
  use(fake_ffmpeg("printf '[info] frame=1 time=N/A bitrate=N/A\\r' >&2\n"
                  "printf '[info] frame=2 time=00:00:00.04 bitrate=1\\r' >&2\n"
                  "printf '[info] frame=3 time=00:00:00.08 bitrate=1\\r' >&2\n"
                  "printf '[info] frame=9 time=00:00:01.00 bitrate=1\\r' >&2\n"
                  "printf '[info] frame=9 time=00:00:12.50 bitrate=1\\n' >&2\n"
                  "echo video > \"$out\"\n"));
  EXPECT_EQ(run(10), ExportOutcome::completed(output_.string()));
  EXPECT_EQ(percents(), (std::vector<std::uint32_t>{0, 0, 10, 99}));
  EXPECT_EQ(events("export_progress").front().dump(), R"({"jobId":"job","percent":0,"stage":"encoding"})");

  EXPECT_EQ(ffmpeg_time_seconds(" 01:02:03.50 "), 3723.5);
  EXPECT_EQ(ffmpeg_time_seconds("-1.5"), -1.5);
  EXPECT_EQ(ffmpeg_time_seconds("00:x:01"), std::nullopt);
  EXPECT_EQ(ffmpeg_time_seconds("N/A"), std::nullopt);
}

TEST_F(ExportRun, FailureKeepsTheLastTwelveLines) {
  use(fake_ffmpeg("i=1; while [ $i -le 30 ]; do echo \"[error] line $i\" >&2; i=$((i+1)); done\n"
                  "echo '[info]   Stream #0:0: Video: h264' >&2\nexit 1\n"));
  std::string expected = "ffmpeg export failed.\n";
  for (int i = 19; i <= 30; ++i) expected += fmt::format("{}line {}", i == 19 ? "" : "\n", i);
  EXPECT_EQ(run(0), ExportOutcome::failed(expected));
  EXPECT_EQ(percents(), std::vector<std::uint32_t>{0});

  use(fake_ffmpeg("exit 0\n"));  // exits 0 but writes nothing
  EXPECT_EQ(run(5), ExportOutcome::failed("ffmpeg export failed.\n"));

  qm::test::ScopedEnv nothing("PATH", (root_ / "empty").string());
  EXPECT_EQ(run(5), ExportOutcome::failed(kFfmpegUnavailable));
  EXPECT_EQ(percents(), (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST_F(ExportRun, CancelEndsTheRunAndTheJobWithoutFileOrEvent) {
  use(fake_ffmpeg("echo video > \"$out\"\n"
                  "while :; do printf '[info] frame=1 time=00:00:01.00\\r' >&2; sleep 0.05; done\n"));
  auto jobs = std::make_shared<ExportJobs>();
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  jobs->cancel.with([&](auto& cancels) { cancels["export_1_1"] = cancel; });
  ExportSpec spec;
  spec.clips = {{(root_ / "clip.mp4").string(), {{0, 10}}}};
  spec.filename = "cancelled";
  std::thread job([&] { export_job_run(senders_, "export_1_1", spec, cancel, jobs, 10); });
  const fs::path output = capture_dir() / "exported" / "cancelled.mp4";
  ASSERT_TRUE(eventually([&] { return percents().size() >= 2; }));
  export_job_cancel(*jobs, "export_1_1");
  export_job_cancel(*jobs, "never-was");
  job.join();
  EXPECT_FALSE(fs::exists(output));
  EXPECT_TRUE(events("export_done").empty());
  EXPECT_TRUE(events("export_failed").empty());
  EXPECT_TRUE(jobs->cancel.get().empty());
}

// Whether a process runs (a zombie does not count).
bool alive(pid_t pid) {
  const std::string stat = testing::read_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The real ffmpeg behind a shell that starts it as a child and writes down
// its pid: what ffmpeg starts must end with it.
class HungExport : public ExportRun {
 protected:
  void SetUp() override {
    testing::write_script(bin_ / "ffmpeg",
                          "case \" $* \" in *' -version '*|*' -encoders '*) exec /usr/bin/ffmpeg \"$@\";; esac\n"
                          "/usr/bin/ffmpeg \"$@\" &\n"
                          "echo $! > \"$(dirname \"$0\")/ffmpeg.pid\"\n"
                          "wait\n");
    ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
    runner_ = std::thread([this] {
      outcome_ = export_ffmpeg_run(senders_.progress, "job", {"-i", "file:" + fifo_.string(), "-f", "null", "-y", "-"}, 10,
                                   cancel_, output_);
      done_ = true;
    });
    // ffmpeg waits in its open of the FIFO, printing nothing.
    ASSERT_TRUE(eventually([&] { return ffmpeg_pid() > 0 && alive(ffmpeg_pid()); }));
  }
  void TearDown() override {
    if (!eventually([&] { return done_.load(); })) {
      // A writer that opens and closes the FIFO lets the stuck ffmpeg go.
      ADD_FAILURE() << "the run did not end";
      ::close(::open(fifo_.c_str(), O_WRONLY));
    }
    runner_.join();
  }
  pid_t ffmpeg_pid() const {
    const std::string text = testing::read_file(bin_ / "ffmpeg.pid");
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
  }

  fs::path fifo_ = root_ / "clip.mp4";
  std::thread runner_;
  std::atomic<bool> done_{false};
  ExportOutcome outcome_;
};

TEST_F(HungExport, ACancelEndsItAndEverythingItStarted) {
  cancel_ = true;
  ASSERT_TRUE(eventually([&] { return done_.load(); }));
  EXPECT_EQ(outcome_, ExportOutcome::cancelled());
  EXPECT_TRUE(eventually([&] { return !alive(ffmpeg_pid()); }));
}

TEST_F(HungExport, TheProgramsExitEndsItAndEverythingItStarted) {
  export_runs_end_all();
  ASSERT_TRUE(eventually([&] { return done_.load(); }));
  EXPECT_EQ(outcome_.kind, ExportOutcome::Kind::Failed);
  EXPECT_TRUE(eventually([&] { return !alive(ffmpeg_pid()); }));
}

constexpr const char* kKilledChildVariable = "QM_KILLED_EXPORT_INPUT";

// The run that gets killed: one export of a minute of a clip, which its
// ffmpeg reads no faster than it plays. Disabled in the binary's own run.
TEST(KilledExportChild, DISABLED_ExportsUntilKilled) {
  const char* input = std::getenv(kKilledChildVariable);
  ASSERT_NE(input, nullptr) << "runs only as the child of an export test, which names the input";
  ExportSpec spec;
  spec.clips = {{input, {{0, 60}}}};
  spec.filename = "killed";
  std::atomic<bool> cancel{false};
  (void)export_compose(ExportEvents{}, "job", spec, 60, cancel, ExportRoute::Encode);
  FAIL() << "the export ended";
}

// The pid of a process whose parent is `parent` and whose command line
// holds `word`, or 0.
pid_t child_running(pid_t parent, std::string_view word) {
  std::error_code ec;
  for (fs::directory_iterator entry_at("/proc", ec), end; !ec && entry_at != end; entry_at.increment(ec)) {
    const fs::directory_entry& entry = *entry_at;
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = testing::read_file(entry.path() / "stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    pid_t ppid = 0;
    fields >> state >> ppid;
    std::string command = testing::read_file(entry.path() / "cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    if (ppid == parent && command.find(word) != std::string::npos) return static_cast<pid_t>(std::stol(name));
  }
  return 0;
}

// A program killed with SIGKILL in the middle of an export runs no exit:
// its ffmpeg ends all the same, and the next start's sweep removes the
// temporary folder the export left, but no folder of a job still running.
TEST_F(ExportRun, AKilledProgramsExportEndsWithItAndItsFolderGoesAtTheNextStart) {
  // The real ffmpeg, with the export's input read at its own pace; exec
  // keeps it the program's child.
  use("case \" $* \" in *' -filter_complex_script '*) exec /usr/bin/ffmpeg -re \"$@\";; esac\n"
      "exec /usr/bin/ffmpeg \"$@\"\n");
  const fs::path input = root_ / "clip.mp4";
  testing::generate({"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=10", "-t", "60", "-c:v", "libx264", "-preset",
                     "ultrafast", input.string()});
  const fs::path scratch = root_ / "tmp";
  fs::create_directories(scratch);
  qm::test::ScopedEnv tmpdir("TMPDIR", scratch.string());
  qm::test::ScopedEnv child_mode(kKilledChildVariable, input.string());
  auto program = platform::ChildProcess::spawn(
      {{platform::executable_path().string(), "--gtest_filter=KilledExportChild.DISABLED_ExportsUntilKilled",
        "--gtest_also_run_disabled_tests"},
       platform::Stdio::Null, platform::Stdio::Null, platform::Stdio::Null});
  ASSERT_TRUE(program) << program.error();
  pid_t ffmpeg = 0;
  ASSERT_TRUE(eventually([&] { return (ffmpeg = child_running(program->pid(), "-filter_complex_script")) > 0; },
                         std::chrono::seconds(60)))
      << "the export's ffmpeg never started";

  // Killed once ffmpeg encodes (the reel grows), not while it starts up
  // and before it has set its signals as it runs with them.
  const fs::path reel = capture_dir() / "exported" / "killed.mp4";
  std::error_code ec;
  ASSERT_TRUE(eventually([&] { return fs::file_size(reel, ec) > 0 && !ec; }, std::chrono::seconds(60)))
      << "the export never wrote";
  ::kill(program->pid(), SIGKILL);
  ASSERT_TRUE(program->wait());
  const bool ended = eventually([&] { return !alive(ffmpeg); });
  if (!ended) ::kill(ffmpeg, SIGKILL);
  EXPECT_TRUE(ended) << "the export's ffmpeg outlived its program";

  std::vector<std::string> left = testing::files_below(scratch);
  ASSERT_EQ(left.size(), 1u) << "the killed export's folder and its graph";
  auto running = ExportScratch::make();
  ASSERT_TRUE(running) << running.error();
  export_scratch_leftovers_remove();
  const fs::path leftover = scratch / fs::path(left[0]).begin()->string();
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(running->dir()));
  EXPECT_EQ(log_.matching(log::Level::Info, "export: temporary folder"),
            std::vector<std::string>{
                "export: temporary folder of an export that ended with its run removed: " + leftover.string()});
}

TEST_F(ExportRun, FailedHardwareRunIsRetriedOnceWithLibx264) {
  use(fake_ffmpeg("case \" $* \" in *' h264_nvenc '*)\n"
                  "  echo '[h264_nvenc @ 0x5] [error] Cannot load libcuda.so.1' >&2; echo partial > \"$out\"; exit 1;;\n"
                  "esac\n"
                  "echo video > \"$out\"\n"));
  ExportSpec spec;
  spec.clips = {{(root_ / "clip.mp4").string(), {{0, 4}}}};
  spec.filename = "reel";
  const fs::path scratch = root_ / "tmp";
  fs::create_directories(scratch);
  qm::test::ScopedEnv tmpdir("TMPDIR", scratch.string());
  EXPECT_EQ(export_compose(senders_, "job", spec, 4, cancel_),
            ExportOutcome::completed((capture_dir() / "exported" / "reel.mp4").string()));
  EXPECT_EQ(events("capture_error"), std::vector<Json>{"Hardware encoding failed — exporting with x264 instead."});
  auto calls = runs();
  ASSERT_EQ(calls.size(), 2u);
  // Both runs read the graph from a script of the job's own, which is gone
  // with the job.
  for (const std::string& call : calls) {
    EXPECT_NE(call.find(" -filter_complex_script file:" + scratch.string() + "/"), std::string::npos) << call;
    EXPECT_EQ(call.find(" -filter_complex "), std::string::npos) << call;
  }
  std::istringstream graphs(testing::read_file(bin_ / "graphs.log"));
  int graph_lines = 0;
  for (std::string line; std::getline(graphs, line); ++graph_lines)
    EXPECT_TRUE(line.starts_with("[0:v:0]trim=start=0:end=4,")) << line;
  EXPECT_EQ(graph_lines, 2);
  EXPECT_TRUE(fs::is_empty(scratch));
  EXPECT_NE(calls[0].find("-c:v h264_nvenc -preset p5 -rc vbr -cq 21"), std::string::npos) << calls[0];
  EXPECT_NE(calls[1].find("-c:v libx264 -preset veryfast -crf 20"), std::string::npos) << calls[1];
  EXPECT_EQ(log_.matching(log::Level::Warn, "retrying with libx264"),
            std::vector<std::string>{"export: h264_nvenc failed (ffmpeg export failed.\n[h264_nvenc @ 0x5] Cannot load "
                                     "libcuda.so.1); retrying with libx264"});
}

// Four seconds as the recorder's clips are (x264 with B-frames, a keyframe
// every second, AAC), a bar moving across so that each picture differs.
void recorder_like_clip(const fs::path& path, const char* pattern) {
  testing::generate({"-f", "lavfi", "-i",
                     fmt::format("{}=size=160x120:rate=30[a];color=c=black:s=8x120:r=30[b];"
                                 "[a][b]overlay=x='mod(n*8\\,W)':y=0:shortest=1",
                                 pattern),
                     "-f", "lavfi", "-i", "sine=f=440:sample_rate=48000", "-t", "4", "-map", "0", "-map", "1", "-c:v",
                     "libx264", "-pix_fmt", "yuv420p", "-preset", "veryfast", "-bf", "2", "-g", "30", "-c:a", "aac",
                     path.string()});
}

std::string probe_entry(const fs::path& file, const char* stream, const char* entry) {
  std::string text = testing::tool_output({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", stream,
                                           "-show_entries", fmt::format("stream={}", entry), "-of", "csv=p=0",
                                           file.string()});
  while (!text.empty() && (text.back() == '\n' || text.back() == ',')) text.pop_back();
  return text;
}

// A reel of clips of the same settings at the source quality is joined by
// copying: the same pictures and lengths as the reel ffmpeg encodes from
// the same spans, only the partial groups at the spans' edges encoded.
TEST_F(ExportRun, AReelOfClipsOfTheSameSettingsIsCopiedWithTheEncodedReelsPicturesAndLengths) {
  const fs::path a = root_ / "a.mp4", b = root_ / "b.mp4";
  recorder_like_clip(a, "testsrc");
  recorder_like_clip(b, "testsrc2");
  for (const fs::path& clip : {a, b})
    testing::clip_row_seed(*store_, {{"timestamp", 1}, {"created_at", 1}, {"event_type", "kill"},
                                     {"file_path", clip.string()}, {"width", 160}, {"height", 120}, {"fps", 30.0}});
  ExportSpec spec;
  spec.clips = {{a.string(), {{0.5, 2.0}}}, {b.string(), {{1.0, 3.0}, {0.2, 0.9}}}};
  spec.filename = "copied";
  const ExportOutcome copied = export_compose(senders_, "job", spec, 4.2, cancel_);
  ASSERT_EQ(copied.kind, ExportOutcome::Kind::Completed) << copied.text;
  EXPECT_EQ(log_.matching(log::Level::Info, "joined by copying"),
            std::vector<std::string>{"export: 3 spans joined by copying 3 groups of pictures; 36 of 126 pictures encoded"});
  spec.filename = "encoded";
  const ExportOutcome encoded = export_compose(senders_, "job", spec, 4.2, cancel_, ExportRoute::Encode);
  ASSERT_EQ(encoded.kind, ExportOutcome::Kind::Completed) << encoded.text;

  for (const char* stream : {"v:0", "a:0"})
    EXPECT_NEAR(std::stod(probe_entry(copied.text, stream, "duration")),
                std::stod(probe_entry(encoded.text, stream, "duration")), 1024.0 / 48000) << stream;
  EXPECT_EQ(probe_entry(copied.text, "v:0", "nb_read_frames"), "126");
  EXPECT_EQ(probe_entry(encoded.text, "v:0", "nb_read_frames"), "126");
  auto pictures = [](const std::string& file) {
    return testing::tool_output({"/usr/bin/ffmpeg", "-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "gray", "-"});
  };
  const std::string ours = pictures(copied.text), theirs = pictures(encoded.text);
  ASSERT_EQ(ours.size(), theirs.size());
  constexpr std::size_t kPicture = 160 * 120;
  for (std::size_t at = 0; at + kPicture <= ours.size(); at += kPicture) {
    double sum = 0;
    for (std::size_t i = at; i < at + kPicture; ++i)
      sum += std::abs(static_cast<int>(static_cast<unsigned char>(ours[i])) - static_cast<unsigned char>(theirs[i]));
    EXPECT_LT(sum / kPicture, 3.0) << "picture " << at / kPicture;
  }
}

TEST_F(ExportRun, ListedEncoderThatCannotEncodeIsNotChosen) {
  use(fake_ffmpeg("echo video > \"$out\"\n", false));
  ExportSpec spec;
  spec.clips = {{(root_ / "clip.mp4").string(), {{0, 4}}}};
  spec.filename = "reel";
  EXPECT_EQ(export_compose(senders_, "job", spec, 4, cancel_).kind, ExportOutcome::Kind::Completed);
  EXPECT_TRUE(events("capture_error").empty());
  auto calls = runs();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("-c:v libx264"), std::string::npos) << calls[0];

  EXPECT_EQ(encoder_names_parse("Encoders:\r\n V..... = Video\n V....D libx264  x264\n\n single\n"),
            (std::vector<std::string>{"=", "libx264"}));
  EXPECT_TRUE(ffmpeg_encoders_list((root_ / "no-such-ffmpeg").string()).empty());
}

}  // namespace
}  // namespace qm::capture

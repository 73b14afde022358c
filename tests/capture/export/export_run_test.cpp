// The export's ffmpeg run against stand-in ffmpeg scripts: progress, the
// kept log lines of a failure, cancellation, and the libx264 retry after a
// failed hardware run.
#include <gtest/gtest.h>

#include <thread>

#include "capture/clip_store_fixture.h"
#include "capture/export/export_job.h"
#include "capture/export/export_plan.h"
#include "capture/export/export_run.h"
#include "capture/ffmpeg/ffmpeg_fixture.h"
#include "capture/ffmpeg/locate.h"
#include "fixtures/dispatch.h"
#include "support/test_host.h"

namespace qm::capture {
namespace {

namespace fs = std::filesystem;
using qm::testing::eventually;

// Answers the location probe, the encoder listing and the one-frame test
// encode; `run` is the body of an export run (after "-filter_complex"),
// with $out the output file. Any other call (a media probe) finds nothing.
std::string fake_ffmpeg(const std::string& run, bool test_encode_passes = true) {
  return "case \" $* \" in\n"
         "  *' -version '*) exit 0;;\n"
         "  *' -encoders '*) printf ' V....D h264_nvenc           NVIDIA NVENC\\n V....D libx264  x264\\n'; exit 0;;\n"
         "  *' -frames:v '*) exit " + std::string(test_encode_passes ? "0" : "1") + ";;\n"
         "  *' -filter_complex '*) ;;\n"
         "  *) exit 1;;\n"
         "esac\n"
         "for last; do :; done\n"
         "out=${last#file:}\n"
         "echo \"$*\" >> \"$(dirname \"$0\")/runs.log\"\n" + run;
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
    return export_ffmpeg_run(app_, "job", {"-filter_complex", "x", "-y", "file:" + output_.string()}, total, cancel_,
                             output_);
  }

  fs::path bin_ = root_ / "bin";
  fs::path output_ = root_ / "out.mp4";
  qm::test::ScopedEnv path_{"PATH", bin_.string() + ":/usr/bin:/bin"};
  shell::AppHandle app_ = qm::test::test_app_handle();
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
  jobs->cancel["export_1_1"] = cancel;
  ExportSpec spec;
  spec.clips = {{(root_ / "clip.mp4").string(), {{0, 10}}}};
  spec.filename = "cancelled";
  std::thread job([&] { export_job_run(app_, "export_1_1", spec, cancel, jobs, 10); });
  const fs::path output = capture_dir() / "exported" / "cancelled.mp4";
  ASSERT_TRUE(eventually([&] { return percents().size() >= 2; }));
  export_job_cancel(*jobs, "export_1_1");
  export_job_cancel(*jobs, "never-was");
  job.join();
  EXPECT_FALSE(fs::exists(output));
  EXPECT_TRUE(events("export_done").empty());
  EXPECT_TRUE(events("export_failed").empty());
  EXPECT_TRUE(jobs->cancel.empty());
}

TEST_F(ExportRun, FailedHardwareRunIsRetriedOnceWithLibx264) {
  use(fake_ffmpeg("case \" $* \" in *' h264_nvenc '*)\n"
                  "  echo '[h264_nvenc @ 0x5] [error] Cannot load libcuda.so.1' >&2; echo partial > \"$out\"; exit 1;;\n"
                  "esac\n"
                  "echo video > \"$out\"\n"));
  ExportSpec spec;
  spec.clips = {{(root_ / "clip.mp4").string(), {{0, 4}}}};
  spec.filename = "reel";
  EXPECT_EQ(export_compose(app_, "job", spec, 4, cancel_),
            ExportOutcome::completed((capture_dir() / "exported" / "reel.mp4").string()));
  EXPECT_EQ(events("capture_error"), std::vector<Json>{"Hardware encoding failed — exporting with x264 instead."});
  auto calls = runs();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].find("-c:v h264_nvenc -preset p5 -rc vbr -cq 21"), std::string::npos) << calls[0];
  EXPECT_NE(calls[1].find("-c:v libx264 -preset veryfast -crf 20"), std::string::npos) << calls[1];
  EXPECT_EQ(log_.matching(log::Level::Warn, "retrying with libx264"),
            std::vector<std::string>{"export: h264_nvenc failed (ffmpeg export failed.\n[h264_nvenc @ 0x5] Cannot load "
                                     "libcuda.so.1); retrying with libx264"});
}

TEST_F(ExportRun, ListedEncoderThatCannotEncodeIsNotChosen) {
  use(fake_ffmpeg("echo video > \"$out\"\n", false));
  ExportSpec spec;
  spec.clips = {{(root_ / "clip.mp4").string(), {{0, 4}}}};
  spec.filename = "reel";
  EXPECT_EQ(export_compose(app_, "job", spec, 4, cancel_).kind, ExportOutcome::Kind::Completed);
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

// The export commands through the real dispatcher, exporting clips the real
// ffmpeg generates with libx264, read back with ffprobe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "capture/clip_store_fixture.h"
#include "capture/export/commands.h"
#include "capture/ffmpeg/ffmpeg_fixture.h"
#include "capture/manager.h"
#include "capture/store/export_spec.h"
#include "fixtures/dispatch.h"
#include "fixtures/eventually.h"
#include "platform/child_process.h"
#include "support/test_host.h"

namespace qm::capture {
namespace {

namespace fs = std::filesystem;
using qm::testing::CommandAnswer;

Json ffprobe(const fs::path& file) {
  auto child = platform::ChildProcess::spawn(
      {{"ffprobe", "-v", "error", "-show_entries", "stream=codec_type:stream_tags=handler_name:format=duration", "-of",
        "json", file.string()},
       platform::Stdio::Null, platform::Stdio::Pipe, platform::Stdio::Pipe});
  if (!child) return nullptr;
  auto output = child->collect();
  (void)child->wait();
  return output ? Json::parse(output->out, nullptr, false) : Json();
}

class ExportCommands : public testing::OpenClipStoreTest {
 protected:
  ExportCommands() {
    manager_->clip_store = store_;
    app_.manage(manager_);
    register_clip_export_commands(table_);
  }
  CommandAnswer call(const std::string& name, Json args) {
    return qm::testing::dispatch_and_wait(table_, app_, name, std::move(args), std::chrono::seconds(60));
  }
  // The event that ended the job, waiting up to two minutes.
  std::optional<qm::test::TestHost::Event> ending(const std::string& job) {
    std::optional<qm::test::TestHost::Event> out;
    qm::testing::eventually(
        [&] {
          for (const auto& e : qm::test::test_host_of(app_)->events())
            if ((e.name == "export_done" || e.name == "export_failed") && e.payload.at("jobId") == job) out = e;
          return out.has_value();
        },
        std::chrono::minutes(2));
    return out;
  }
  // Exports `spec` and reads back the file it made; null, with a failure,
  // when the export did not end in export_done.
  Json export_and_probe(const Json& spec) {
    CommandAnswer started = call("clip_export", {{"spec", spec}});
    if (!started.ok) {
      ADD_FAILURE() << started.value;
      return nullptr;
    }
    auto done = ending(started.value);
    if (!done || done->name != "export_done") {
      ADD_FAILURE() << (done ? done->payload.dump() : std::string("no end"));
      return nullptr;
    }
    return ffprobe(done->payload.at("outputPath").get<std::string>());
  }
  // 3 s with a mix and two titled tracks, as a recording has them.
  static void generate_tracked(const fs::path& clip) {
    testing::generate({"-f", "lavfi", "-i", "testsrc=d=3:s=320x240:r=30", "-f", "lavfi", "-i", "sine=f=440:d=3",
                       "-f", "lavfi", "-i", "sine=f=660:d=3", "-f", "lavfi", "-i", "sine=f=880:d=3", "-map", "0",
                       "-map", "1", "-map", "2", "-map", "3", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                       "-metadata:s:a:0", "handler_name=Mix", "-metadata:s:a:1", "handler_name=Game",
                       "-metadata:s:a:2", "handler_name=Voice", clip.string()});
  }
  void seed(const fs::path& clip) {
    testing::clip_row_seed(*store_, {{"timestamp", 1}, {"file_path", clip.string()}, {"created_at", 1},
                                     {"width", 320}, {"height", 240}, {"fps", 30.0}});
  }

  std::shared_ptr<CaptureManager> manager_ = std::make_shared<CaptureManager>();
  shell::AppHandle app_ = qm::test::test_app_handle();
  commands::CommandTable table_;
};

// The reel is read by the export's own decoder whatever the page sent in its
// place, so each refusal is that decoder's text under the argument's key.
TEST_F(ExportCommands, AReelThePageGotWrongIsRefusedInTheExportsWords) {
  Json crowded = {{"clips", {{{"filePath", "a.mp4"}, {"segments", Json::array()}}}}, {"filename", "x"}};
  for (std::size_t i = 0; i <= kExportSegmentsMax; ++i)
    crowded["clips"][0]["segments"].push_back({{"start", 0}, {"end", 1}});
  const Json wrong[] = {"text", nullptr, Json::array({1}), {{"clips", 5}, {"filename", "x"}}, crowded};
  for (const std::string command : {"clip_export", "clip_export_estimate"}) {
    for (const Json& spec : wrong) {
      auto read = export_spec_from_json(spec);
      ASSERT_FALSE(read) << spec;
      EXPECT_EQ(call(command, {{"spec", spec}}),
                (CommandAnswer{false, fmt::format("invalid args `spec` for command `{}`: {}", command, read.error())}));
    }
    EXPECT_EQ(call(command, Json::object()),
              (CommandAnswer{false, fmt::format("invalid args `spec` for command `{0}`: command {0} missing required "
                                                "key spec",
                                                command)}));
  }
  EXPECT_EQ(export_spec_from_json(crowded).error(), "a reel holds at most 10000 segments");
}

TEST_F(ExportCommands, ExportsTitledAndSilentClipsAndEstimates) {
  const fs::path titled = root_ / "titled.mp4", silent = root_ / "silent.mp4";
  generate_tracked(titled);
  testing::generate({"-f", "lavfi", "-i", "testsrc=d=3:s=320x240:r=30", "-c:v", "libx264", "-preset", "ultrafast",
                     silent.string()});
  seed(titled);
  seed(silent);

  EXPECT_EQ(call("clip_export", {{"spec", {{"clips", Json::array()}, {"filename", "x"}}}}),
            (CommandAnswer{false, "No clips to export"}));
  EXPECT_FALSE(call("clip_export", {{"spec", {{"clips", 5}, {"filename", "x"}}}}).ok);

  const Json both = {{"clips", {{{"filePath", titled.string()}, {"segments", {{{"start", 0.5}, {"end", 2.0}}}}},
                                {{"filePath", silent.string()}, {"segments", {{{"start", 1.0}, {"end", 2.5}}}}}}},
                     {"filename", "reel"},
                     {"audio", {{"layout", "separate"}}}};
  CommandAnswer first = call("clip_export", {{"spec", both}});
  ASSERT_TRUE(first.ok) << first.value;
  // The first accepted export of the process; the refused one took no number.
  EXPECT_TRUE(first.value.get<std::string>().starts_with("export_")) << first.value;
  EXPECT_TRUE(first.value.get<std::string>().ends_with("_1")) << first.value;

  const Json alone = {{"clips", {{{"filePath", silent.string()}, {"segments", {{{"start", 0}, {"end", 2}}}}}}},
                      {"filename", "alone"},
                      {"optimise", {{"level", "smallest"}, {"encoder", "x264"}}}};
  CommandAnswer second = call("clip_export", {{"spec", alone}});
  ASSERT_TRUE(second.ok) << second.value;
  EXPECT_TRUE(second.value.get<std::string>().ends_with("_2")) << second.value;

  auto done = ending(first.value);
  ASSERT_TRUE(done);
  ASSERT_EQ(done->name, "export_done") << done->payload;
  const fs::path reel = done->payload.at("outputPath").get<std::string>();
  Json probe = ffprobe(reel);
  ASSERT_TRUE(probe.is_object()) << probe;
  ASSERT_EQ(probe["streams"].size(), 4u) << probe;
  std::vector<std::string> handlers;
  for (const Json& stream : probe["streams"])
    if (stream["codec_type"] == "audio") handlers.push_back(stream["tags"]["handler_name"]);
  EXPECT_EQ(handlers, (std::vector<std::string>{"Mix", "Game", "Voice"}));
  EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 3.0, 0.1);

  auto done_alone = ending(second.value);
  ASSERT_TRUE(done_alone);
  ASSERT_EQ(done_alone->name, "export_done") << done_alone->payload;
  EXPECT_EQ(fs::path(done_alone->payload.at("outputPath").get<std::string>()).filename(), "alone.mp4");
  Json probe_alone = ffprobe(done_alone->payload.at("outputPath").get<std::string>());
  EXPECT_EQ(probe_alone["streams"].size(), 2u) << probe_alone;  // video and a silent mix
  EXPECT_NEAR(std::stod(probe_alone["format"]["duration"].get<std::string>()), 2.0, 0.1);

  EXPECT_EQ(call("clip_export_cancel", {{"jobId", "export_0_99"}}), (CommandAnswer{true, nullptr}));
  EXPECT_EQ(call("clip_export_cancel", {{"jobId", first.value}}), (CommandAnswer{true, nullptr}));
  EXPECT_TRUE(manager_->export_jobs->cancel.get().empty());

  CommandAnswer estimate = call("clip_export_estimate", {{"spec", both}});
  ASSERT_TRUE(estimate.ok) << estimate.value;
  EXPECT_EQ(estimate.value["totalSecs"], 3.0);
  EXPECT_EQ(estimate.value["sourceWidth"], 320);
  EXPECT_EQ(estimate.value["smallCapHeight"], 1080);
  // No hardware encoder passes a test encode on these machines: the
  // dialog is told so, and can say why Hardware is not offered.
  EXPECT_EQ(estimate.value["hardwareEncoder"], nullptr);
  EXPECT_EQ(call("clip_export_estimate", {{"spec", {{"clips", Json::array()}, {"filename", "x"}}}}),
            (CommandAnswer{false, "No clips to export"}));
}

// The sizes the dialog shows against the files the exports then make, at
// each level: two recordings of a busy scene at a constant 4 Mb/s, as a
// recorder set to a constant bitrate writes them (its filler keeps the
// rate), cut into three spans. A constant-quality re-encode weighs what
// the picture needs, not what the recording was given, which no reckoning
// from the recordings' bitrates can know.
TEST_F(ExportCommands, TheEstimateIsWithinAQuarterOfEachExportedFile) {
  const fs::path first = root_ / "busy_1.mp4", second = root_ / "busy_2.mp4";
  for (const fs::path& clip : {first, second}) {
    testing::generate({"-f", "lavfi", "-i", "testsrc2=d=8:s=854x480:r=30", "-f", "lavfi", "-i", "sine=f=440:d=8",
                       "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "4M", "-minrate", "4M", "-maxrate", "4M",
                       "-bufsize", "2M", "-x264-params", "nal-hrd=cbr:filler=1", "-c:a", "aac", clip.string()});
    std::error_code ec;
    testing::clip_row_seed(*store_, {{"timestamp", 1}, {"file_path", clip.string()}, {"created_at", 1},
                                     {"width", 854}, {"height", 480}, {"fps", 30.0}, {"duration_s", 8.0},
                                     {"file_size_bytes", static_cast<std::int64_t>(fs::file_size(clip, ec))}});
  }
  const Json clips = {{{"filePath", first.string()}, {"segments", {{{"start", 1}, {"end", 4}}, {{"start", 5}, {"end", 7}}}}},
                      {{"filePath", second.string()}, {"segments", {{{"start", 2}, {"end", 6}}}}}};
  CommandAnswer estimate = call("clip_export_estimate", {{"spec", {{"clips", clips}, {"filename", "estimate"}}}});
  ASSERT_TRUE(estimate.ok) << estimate.value;
  EXPECT_EQ(estimate.value["totalSecs"], 9.0);

  const std::vector<std::pair<const char*, Json>> levels = {
      {"rawBytes", nullptr},
      {"smallBytes", {{"level", "small"}, {"encoder", "hardware"}}},
      {"smallestBytes", {{"level", "smallest"}, {"encoder", "hardware"}}},
  };
  for (const auto& [key, optimise] : levels) {
    Json spec = {{"clips", clips}, {"filename", key}};
    if (!optimise.is_null()) spec["optimise"] = optimise;
    CommandAnswer started = call("clip_export", {{"spec", spec}});
    ASSERT_TRUE(started.ok) << started.value;
    auto done = ending(started.value);
    ASSERT_TRUE(done && done->name == "export_done") << (done ? done->payload.dump() : "no end");
    std::error_code ec;
    const double real = static_cast<double>(fs::file_size(done->payload.at("outputPath").get<std::string>(), ec));
    const double shown = estimate.value[key].get<double>();
    EXPECT_LE(std::abs(shown - real) / real, 0.25) << key << ": estimated " << shown << " bytes, exported " << real;
  }
}

// A reel of 600 one-second spans of one long recording: its filter graph is
// far longer than one argument to ffmpeg may be, so it goes in a script
// file, which goes with the job.
TEST_F(ExportCommands, ALongReelExportsWhole) {
  const fs::path recording = root_ / "match.mp4";
  // Small and slow, so that the cuts and not the pictures take the time.
  testing::generate({"-f", "lavfi", "-i", "testsrc=d=601:s=96x64:r=5", "-f", "lavfi", "-i",
                     "sine=f=440:d=601:sample_rate=8000", "-c:v", "libx264", "-preset", "ultrafast", "-g", "5", "-c:a",
                     "aac", recording.string()});
  testing::clip_row_seed(*store_, {{"timestamp", 1}, {"file_path", recording.string()}, {"created_at", 1},
                                   {"width", 96}, {"height", 64}, {"fps", 5.0}});
  const fs::path scratch = root_ / "tmp";
  fs::create_directories(scratch);
  qm::test::ScopedEnv tmpdir("TMPDIR", scratch.string());

  Json segments = Json::array();
  for (int i = 0; i < 600; ++i) segments.push_back({{"start", i}, {"end", i + 1}});
  const Json spec = {{"clips", {{{"filePath", recording.string()}, {"segments", segments}}}}, {"filename", "long reel"}};
  Json probe = export_and_probe(spec);
  ASSERT_TRUE(probe.is_object()) << probe;
  EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 600.0, 0.2);  // a frame at 5 fps
  EXPECT_TRUE(fs::is_empty(scratch));  // the graph's folder went with the job
}

// The one-pass cut as ffmpeg runs it: 17 spans of one clip, two of them
// overlapping, with silence for the tracks only the other clip has.
TEST_F(ExportCommands, ManySpansOfAClipWithOverlapsAndSilence) {
  const fs::path single = root_ / "single.mp4", tracks = root_ / "tracks.mp4";
  testing::generate({"-f", "lavfi", "-i", "testsrc=d=33:s=96x64:r=5", "-f", "lavfi", "-i",
                     "sine=f=440:d=33:sample_rate=8000", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                     single.string()});
  generate_tracked(tracks);
  for (const fs::path& clip : {single, tracks})
    testing::clip_row_seed(*store_, {{"timestamp", 1}, {"file_path", clip.string()}, {"created_at", 1},
                                     {"width", 96}, {"height", 64}, {"fps", 5.0}});
  Json spans = Json::array();
  for (int k = 0; k < 15; ++k) spans.push_back({{"start", 2 * k}, {"end", 2 * k + 1}});
  spans.push_back({{"start", 30}, {"end", 31}});
  spans.push_back({{"start", 30.6}, {"end", 32}});
  const Json spec = {{"clips", {{{"filePath", single.string()}, {"segments", spans}},
                                {{"filePath", tracks.string()}, {"segments", {{{"start", 0}, {"end", 2}}}}}}},
                     {"filename", "cuts"},
                     {"audio", {{"layout", "separate"}}}};
  Json probe = export_and_probe(spec);
  ASSERT_TRUE(probe.is_object()) << probe;
  EXPECT_EQ(probe["streams"].size(), 5u) << probe;  // video, the mix, and Audio, Game, Voice
  EXPECT_NEAR(std::stod(probe["format"]["duration"].get<std::string>()), 16 + 1.4 + 2, 0.2);
}

// What is not a regular file cannot be a clip: ffmpeg would wait for ever
// on a FIFO, and a device or a folder holds no video. Both commands say so
// before anything runs, as for a missing file.
TEST_F(ExportCommands, ClipFilesThatAreNoRegularFilesAreRefused) {
  const fs::path fifo = root_ / "fifo.mp4", folder = root_ / "folder.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directories(folder);
  for (const std::string path : {fifo.string(), folder.string(), std::string("/dev/zero")}) {
    const Json spec = {{"clips", {{{"filePath", path}, {"segments", {{{"start", 0}, {"end", 2}}}}}}},
                       {"filename", "x"}};
    for (const char* command : {"clip_export", "clip_export_estimate"})
      EXPECT_EQ(call(command, {{"spec", spec}}), (CommandAnswer{false, "Clip file not found: " + path}))
          << command << " " << path;
  }
  EXPECT_TRUE(manager_->export_jobs->cancel.get().empty());
}

}  // namespace
}  // namespace qm::capture

// The recording start over the recording fake: candidates, encoder
// settings, audio tracks, the fallback and paths of any name.
#include <gtest/gtest.h>

#include "capture/obs_host/mp4_output.h"
#include <thread>

#include "capture/session/encoder_choice.h"
#include "capture/session/nv12_frame.h"
#include "capture/session/recording_output.h"
#include "diag/vitals.h"
#include "fixtures/eventually.h"
#include "fixtures/log_capture.h"
#include "session_fixture.h"

namespace qm::capture {
namespace {

using log::Level;
using testing::FakeSessionWorld;

// A successful start leaves the diag recording flag set, and that flag outlives a test's session.
// The fixture clears it before and after each test, so a check of vitals_recording() never depends
// on which test ran earlier.
class RecordingOutput : public ::testing::Test {
 protected:
  void SetUp() override { diag::vitals_set_recording(false); }
  void TearDown() override { diag::vitals_set_recording(false); }

  // Builds from the world as it stands at the call, so hardware, quality and rendering are set
  // before it. Failures meant for the recording start are armed after it, which keeps them aimed
  // at the start and not at the build.
  CaptureSession built() {
    auto session = world.build();
    EXPECT_TRUE(session) << session.error();
    return std::move(*session);
  }
  std::filesystem::path path() const { return world.data_dir / "matches" / "rec_1.mp4"; }
  // Takes two lookups: the object's record holds a handle to its settings, and that handle leads
  // to the stored values. They are kept as text, so numbers are compared as strings such as "30".
  std::map<std::string, std::string> settings_of(ObsRaw raw) {
    return world.fake.object(world.fake.object(raw)->settings)->values;
  }

  // A member of the fixture, so it outlives the sessions, which are locals of the test bodies and
  // are destroyed first.
  FakeSessionWorld world;
};

// Past the renderer the video encoder takes the feed's frames, which come
// once the output runs (black here: the fake has no X server to grab).
TEST_F(RecordingOutput, PastTheRendererTheEncoderTakesTheFeed) {
  // No hardware encoder is offered here, so the build picks x264. Together with software rendering
  // that gives the session its direct capture, whose feed the encoder must then use.
  world.software_rendering = true;
  CaptureSession session = built();
  ASSERT_TRUE(session.direct);
  ASSERT_TRUE(recording_output_start(session, path()));
  auto output = world.fake.object(session.recording->output.raw());
  auto video = world.fake.object(output->video_encoder);
  EXPECT_EQ(video->feed, session.direct->feed().raw());
  EXPECT_FALSE(video->main_media);
  // Frames arrive while the output runs, so the count is polled instead of being read once after
  // the start.
  EXPECT_TRUE(qm::testing::eventually([&] { return world.fake.feed_frames(session.direct->feed().raw()) >= 3; }));
  EXPECT_EQ(world.fake.feed_last_luma(session.direct->feed().raw()), kNv12BlackLuma);
  ASSERT_TRUE(session.context->output_stop(session.recording->output));
}

TEST_F(RecordingOutput, StartsAFragmentedMp4WithX264Settings) {
  qm::testing::LogCapture logs;
  world.video.quality = 51;
  CaptureSession session = built();
  auto started = recording_output_start(session, path());
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(*started, path());
  EXPECT_TRUE(std::filesystem::is_directory(path().parent_path()));
  ASSERT_TRUE(session.recording);
  EXPECT_TRUE(diag::vitals_recording());
  auto output = world.fake.object(session.recording->output.raw());
  EXPECT_TRUE(output->active);
  EXPECT_EQ(output->type, kRecordingOutputType);
  EXPECT_EQ(output->name, "quillmarsh_recording");
  auto out_settings = settings_of(session.recording->output.raw());
  EXPECT_EQ(out_settings["path"], path().string());
  // With these flags the index goes in front without samples and each keyframe opens a new
  // fragment. Combined with keyint_sec 1 below, a recording that is cut off stays readable up to
  // about its last second.
  EXPECT_EQ(out_settings["muxer_settings"], "movflags=frag_keyframe+empty_moov+default_base_moof");
  auto video = settings_of(output->video_encoder);
  // Quality 51 arrives as crf 30. The thread count depends on the machine, so the expected value
  // comes from the same function, fed the capped frame of 1280x720 at 30 and not the requested
  // 1920x1080.
  EXPECT_EQ(video, (std::map<std::string, std::string>{
                       {"rate_control", "CRF"},
                       {"crf", "30"},
                       {"keyint_sec", "1"},
                       {"preset", "veryfast"},
                       {"x264opts", fmt::format("threads={}", x264_threads(1280, 720, 30,
                                                                            std::thread::hardware_concurrency()))}}));
  EXPECT_EQ(logs.matching(Level::Info, "continuous recording started"),
            std::vector<std::string>{
                fmt::format("capture: continuous recording started (x264 (CPU)) → {}", path().string())});

  // The first recording is still held in session.recording, which is what makes a second start an
  // error.
  auto again = recording_output_start(session, path());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a recording is already in progress");
}

// With no source or one, the single track sits on mixer 0. With three, mixer 0 carries the mix and
// the sources follow on 1 to 3 in label order, giving four tracks.
TEST_F(RecordingOutput, TracksForNoneOneAndThreeSources) {
  struct Case {
    std::vector<std::string> labels;
    std::vector<std::string> tracks;  // "mixer:name"
  };
  // The last label shows the cleaning of names: the dollar sign, backticks, backslash and double
  // quote each become an underscore, while spaces and parentheses stay.
  const Case cases[] = {
      {{}, {"0:Audio"}},
      {{"Microphone"}, {"0:Microphone"}},
      {{"Game Audio", "Microphone", "Voice $(touch p) `x` \\ \""},
       {"0:Mix", "1:Game Audio", "2:Microphone", "3:Voice _(touch p) _x_ _ _"}},
  };
  for (const Case& c : cases) {
    CaptureSession session = built();
    session.audio_labels = c.labels;
    ASSERT_TRUE(recording_output_start(session, path()));
    auto output = world.fake.object(session.recording->output.raw());
    std::vector<std::string> tracks;
    for (auto [index, encoder] : output->audio_encoders) {
      auto e = world.fake.object(encoder);
      // The track's index on the output and the encoder's mixer must agree, or a track would carry
      // another source's sound under its name.
      EXPECT_EQ(e->mixer, index);
      EXPECT_EQ(settings_of(encoder), (std::map<std::string, std::string>{{"bitrate", "160"}, {"rate_control", "CBR"}}));
      tracks.push_back(fmt::format("{}:{}", index, e->name));
    }
    EXPECT_EQ(tracks, c.tracks);
  }
}

TEST_F(RecordingOutput, AFailedFirstStartFallsBackAndRenamesTheEncoder) {
  qm::testing::LogCapture logs;
  world.hardware({"ffmpeg_nvenc"});
  CaptureSession session = built();
  ASSERT_EQ(session.encoder, "NVENC H.264");
  const std::uint32_t bitrate = session.bitrate_kbps;
  // Only one start fails: NVENC uses the failure up, and the retry with x264 goes through.
  world.fake.fail("output_start", 1);
  auto started = recording_output_start(session, path());
  ASSERT_TRUE(started) << started.error();
  const std::string failure =
      "OBS Error: Output failed to start. Error is Some(\"Unknown error\")";
  EXPECT_EQ(logs.matching(Level::Warn, "output failed to start"),
            std::vector<std::string>{"capture: output failed to start with FFMPEG_NVENC: " + failure});
  EXPECT_EQ(logs.matching(Level::Warn, "fell back"),
            std::vector<std::string>{"capture: encoder fell back to x264 (CPU) after 1 start failure(s); last error: " +
                                     failure});
  EXPECT_EQ(session.encoder, "x264 (CPU)");
  EXPECT_FALSE(session.hardware_encoder);
  EXPECT_EQ(session.bitrate_kbps, bitrate);
  // The failed attempt's objects are gone: one output and its encoders remain.
  EXPECT_EQ(world.fake.live("output"), 1u);
  // One video encoder and one audio encoder.
  EXPECT_EQ(world.fake.live("encoder"), 2u);
  // cqp with x264 reached by fallback still gets crf.
  auto video = settings_of(world.fake.object(session.recording->output.raw())->video_encoder);
  EXPECT_EQ(video["rate_control"], "CRF");
}

TEST_F(RecordingOutput, EveryCandidateFailingLeavesTheSessionAsItWas) {
  qm::testing::LogCapture logs;
  world.hardware({"obs_nvenc_h264_tex"});
  CaptureSession session = built();
  // The two candidates fail at different stages: NVENC when its encoder is created, x264 when its
  // output starts. The returned error is the later one; the earlier one is only logged.
  world.fake.fail("video_encoder_create", 1);
  world.fake.fail("output_start", 1);
  auto started = recording_output_start(session, path());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "recording output failed to start: OBS Error: Output failed to start. Error is "
                             "Some(\"Unknown error\")");
  EXPECT_EQ(logs.matching(Level::Warn, "building output with OBS_NVENC_H264_TEX failed").size(), 1u);
  // The session takes the fallback's name only once a start succeeds, so after a total failure it
  // still names the encoder chosen by the build.
  EXPECT_EQ(session.encoder, "NVENC H.264");
  EXPECT_TRUE(session.hardware_encoder);
  EXPECT_FALSE(session.recording);
  EXPECT_FALSE(diag::vitals_recording());
  EXPECT_EQ(world.fake.live("output"), 0u);
}

// Unlike track names, the path must reach the output byte for byte, including shell characters and
// a byte that is not valid UTF-8.
TEST_F(RecordingOutput, AnyFolderNameIsRecordedInto) {
  for (std::string name : std::vector<std::string>{"x $(touch p)", "a`b`", "back\\slash", "quote\"d", "bad\xff"}) {
    CaptureSession session = built();
    const auto file = world.data_dir / name / "rec.mp4";
    auto started = recording_output_start(session, file);
    ASSERT_TRUE(started) << name << ": " << started.error();
    EXPECT_TRUE(std::filesystem::is_directory(file.parent_path())) << name;
    EXPECT_EQ(settings_of(session.recording->output.raw())["path"], file.string());
  }
}

}  // namespace
}  // namespace qm::capture

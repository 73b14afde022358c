// The export plan's numbers, the output name and path, job ids, and the
// estimate the interface shows before an export.
#include <gtest/gtest.h>

#include "capture/clip_store_fixture.h"
#include "capture/export/export_estimate.h"
#include "capture/export/export_plan.h"

namespace qm::capture {
namespace {

using Names = std::vector<std::string>;

// Hardware is only a wish: plan_of() offers libx264 alone unless a test names more encoders, so
// most plans made from this spec end up on libx264.
ExportSpec optimised(OptimiseLevel level, OptimiseEncoder encoder = OptimiseEncoder::Hardware) {
  ExportSpec spec;
  spec.clips = {{"/a.mp4", {{0, 5}}}};
  spec.optimise = OptimiseSpec{level, encoder};
  return spec;
}

// A bitrate of 0 stands for unknown and puts no cap on the target. The encoders are handed over as
// a callback, so the tests do not depend on what the machine's ffmpeg supports.
ExportPlan plan_of(const ExportSpec& spec, SourceSummary source, double bitrate = 0, Names encoders = {"libx264"},
                   VideoConfig config = {}) {
  return export_plan_make(spec, config, source, bitrate, [&] { return encoders; });
}

// The three values keep a fixed ratio throughout these tests: the peak is 1.2 times the target and
// the buffer twice the target, as in 6000000, 7200000 and 12000000.
Names rate(const char* bv, const char* maxrate, const char* bufsize) {
  return {"-b:v", bv, "-maxrate", maxrate, "-bufsize", bufsize};
}
Names with(Names head, const Names& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Small limits the height to 1080 and Smallest to 720, keeping the aspect ratio and never
// enlarging: 1440p becomes 1080p, but 720p stays as it is under Small. The target then depends on
// the resulting picture, not on the source's size.
TEST(ExportPlan, OptimisedTargetsFloorsAndCaps) {
  qm::testing::LogCapture log;
  ExportPlan small = plan_of(optimised(OptimiseLevel::Small), {2560, 1440, 60, false});
  EXPECT_EQ(small.encode.width, 1920u);
  EXPECT_EQ(small.encode.height, 1080u);
  EXPECT_EQ(small.encode.fps, 60u);
  EXPECT_EQ(small.encode.video_encoder, "libx264");
  EXPECT_EQ(small.encode.video_args, with({"-preset", "medium"}, rate("6000000", "7200000", "12000000")));
  EXPECT_EQ(small.fallback_args, small.encode.video_args);
  EXPECT_EQ(small.encode.audio_bitrate, "128k");
  EXPECT_TRUE(small.encode.mix_down);
  // The line names the encoder really chosen beside the one asked for, so a hardware request that
  // ended on libx264 shows in the log.
  EXPECT_EQ(log.matching(log::Level::Info, "export: optimise"),
            Names{"export: optimise Small/Hardware → 1920x1080 @60fps, 6000 kbps, libx264"});

  EXPECT_EQ(plan_of(optimised(OptimiseLevel::Small), {1280, 720, 30, false}).encode.video_args,
            with({"-preset", "medium"}, rate("4500000", "5400000", "9000000")));
  ExportPlan smallest = plan_of(optimised(OptimiseLevel::Smallest, OptimiseEncoder::X264), {1280, 720, 30, false});
  EXPECT_EQ(smallest.encode.video_args, with({"-preset", "slow"}, rate("2000000", "2400000", "4000000")));
  EXPECT_EQ(smallest.encode.audio_bitrate, "96k");
  // Sources of 3 Mbit/s lower the target rather than inflate it.
  EXPECT_EQ(plan_of(optimised(OptimiseLevel::Small), {1920, 1080, 60, false}, 3'000'000).encode.video_args,
            with({"-preset", "medium"}, rate("3000000", "3600000", "6000000")));

  ExportPlan kept = plan_of(optimised(OptimiseLevel::Small), {1280, 720, 30, false});
  EXPECT_EQ(std::pair(kept.encode.width, kept.encode.height), std::pair(1280u, 720u));
  ExportPlan shrunk = plan_of(optimised(OptimiseLevel::Smallest), {1920, 1080, 60, false});
  EXPECT_EQ(std::pair(shrunk.encode.width, shrunk.encode.height), std::pair(1280u, 720u));
  ExportPlan odd = plan_of(optimised(OptimiseLevel::Smallest), {1000, 1080, 60, false});
  EXPECT_EQ(odd.encode.width, 666u);  // 666.6 cut, then even

  // Hardware wins over libx264 even when it is listed later. The rate arguments stay the same for
  // each encoder; only the preset and profile in front change, and for h264_qsv there are none.
  ExportPlan nvenc = plan_of(optimised(OptimiseLevel::Small), {1920, 1080, 60, false}, 0, {"libx264", "h264_nvenc"});
  EXPECT_EQ(nvenc.encode.video_encoder, "h264_nvenc");
  EXPECT_EQ(nvenc.encode.video_args, with({"-preset", "p5", "-profile:v", "high"}, rate("6000000", "7200000", "12000000")));
  EXPECT_EQ(plan_of(optimised(OptimiseLevel::Small), {1920, 1080, 60, false}, 0, {"h264_qsv"}).encode.video_args,
            rate("6000000", "7200000", "12000000"));
}

TEST(ExportPlan, PlainPlanHeightCapAndEncoderChoice) {
  ExportSpec spec;
  spec.clips = {{"/a.mp4", {{0, 5}}}};
  VideoConfig x264;
  x264.encoder = VideoEncoderChoice::X264;
  // Bitrate and quality here are recording settings. The plain export must ignore them and keep
  // its own crf of 20.
  x264.bitrate = 40000;
  x264.quality = 40;
  ExportPlan plain = plan_of(spec, {1920, 1080, 60, false}, 0, {"h264_nvenc", "libx264"}, x264);
  EXPECT_EQ(plain.encode.video_encoder, "libx264");
  EXPECT_EQ(plain.encode.video_args, (Names{"-preset", "veryfast", "-crf", "20"}));
  EXPECT_EQ(plain.encode.audio_bitrate, "192k");
  EXPECT_FALSE(plain.encode.mix_down);

  ExportPlan automatic = plan_of(spec, {1920, 1080, 60, false}, 0, {"h264_qsv", "h264_nvenc"});
  EXPECT_EQ(automatic.encode.video_encoder, "h264_nvenc");
  EXPECT_EQ(automatic.encode.video_args, (Names{"-preset", "p5", "-rc", "vbr", "-cq", "21"}));
  // The fallback arguments are written for libx264 whatever encoder was chosen, since nvenc's -rc
  // and -cq would mean nothing to it.
  EXPECT_EQ(automatic.fallback_args, (Names{"-preset", "veryfast", "-crf", "20"}));
  VideoConfig amf;
  amf.encoder = VideoEncoderChoice::Amf;
  // A configured encoder that is not available falls back to libx264, not to another hardware
  // encoder, even though nvenc is on offer.
  EXPECT_EQ(plan_of(spec, {1920, 1080, 60, false}, 0, {"h264_nvenc"}, amf).encode.video_encoder, "libx264");

  // The requested height is only an upper limit: 720 shrinks a 1080p source to 1280x720, while
  // 1440 leaves it untouched. The frame rate is not affected.
  spec.output_height = 720;
  ExportPlan capped = plan_of(spec, {1920, 1080, 60, false});
  EXPECT_EQ(std::tuple(capped.encode.width, capped.encode.height, capped.encode.fps), std::tuple(1280u, 720u, 60u));
  spec.output_height = 1440;
  ExportPlan uncapped = plan_of(spec, {1920, 1080, 60, false});
  EXPECT_EQ(std::pair(uncapped.encode.width, uncapped.encode.height), std::pair(1920u, 1080u));
}

// The rate is clamped to 15–240. A custom height is made even, 901 to 900, and the width follows
// at 16:9 as 1600. A height of 100 is not clamped but replaced by the default 1080. For 480 the
// exact width would be 853.3, and 854 is expected.
TEST(ExportPlan, CaptureDefaults) {
  VideoConfig config;
  config.fps = 500;
  EXPECT_EQ(export_capture_defaults(config), (CaptureDefaults{1920, 1080, 240}));
  config.resolution = VideoResolution::Custom;
  config.custom_height = 901;
  config.fps = 5;
  EXPECT_EQ(export_capture_defaults(config), (CaptureDefaults{1600, 900, 15}));
  config.custom_height = 100;
  EXPECT_EQ(export_capture_defaults(config).height, 1080u);
  config.resolution = VideoResolution::P480;
  EXPECT_EQ(export_capture_defaults(config).width, 854u);
}

// Characters a file name cannot hold become underscores, and spaces and dots at the ends are
// dropped, so "  my clip?.  " turns into "my clip_". If nothing is left, a fixed name is used. The
// length stops at 80 characters.
TEST(ExportOutput, NamesAndReservedPaths) {
  EXPECT_EQ(export_output_name("  my clip?.  "), "my clip_");
  EXPECT_EQ(export_output_name("..."), "quillmarsh_export");
  EXPECT_EQ(export_output_name(" \t "), "quillmarsh_export");
  EXPECT_EQ(export_output_name("a/b\\c:d"), "a_b_c_d");
  // The names every user text follows (control, direction and invisible
  // characters gone, no leading dash or dot), then what a file name needs.
  EXPECT_EQ(export_output_name("x\x01y\u0085z"), "xyz");
  EXPECT_EQ(export_output_name("\u202E\uFEFF: reel"), "_ reel");
  EXPECT_EQ(export_output_name("-y -i x"), "y -i x");
  EXPECT_EQ(export_output_name(".. -- ..config. ."), "config");
  EXPECT_EQ(export_output_name(std::string(300, 'r')), std::string(80, 'r'));

  qm::test::TempDir dir;
  const auto folder = dir.path() / "exported";
  testing::write_file(folder / "clip.mp4", "1");
  testing::write_file(folder / "clip_2.mp4", "2");
  std::filesystem::create_directories(folder / "clip_3.mp4");  // a folder counts as taken
  // The bare name is tried first and then numbers from _2 upwards, so clip, clip_2 and the folder
  // clip_3 lead to clip_4. The file is created at once, which is what makes the second call move
  // on to clip_5.
  const auto first = export_output_reserve(folder, "clip");
  EXPECT_EQ(first, folder / "clip_4.mp4");
  EXPECT_TRUE(std::filesystem::is_regular_file(first));
  // The reservation keeps the next export off the same file.
  EXPECT_EQ(export_output_reserve(folder, "clip"), folder / "clip_5.mp4");
  // Missing parent folders are created on the way, at more than one level if need be.
  EXPECT_EQ(export_output_reserve(dir.path() / "new" / "deeper", "x"), dir.path() / "new" / "deeper" / "x.mp4");

}

class ExportEstimateTest : public testing::OpenClipStoreTest {};

TEST_F(ExportEstimateTest, BytesOfThePlainAndTheSmallerExports) {
  testing::clip_row_seed(*store_, {{"timestamp", 1}, {"file_path", "/row.mp4"}, {"created_at", 1},
                                   {"file_size_bytes", 75'000'000}, {"duration_s", 60.0}, {"fps", 60.0},
                                   {"width", 2560}, {"height", 1440}});
  ExportSpec spec;
  // The reversed span 9–3 must add nothing: the row's 75,000,000 bytes over 60 seconds come back
  // unchanged.
  spec.clips = {{"/row.mp4", {{0, 60}, {9, 3}}}};
  const ExportEstimate e = export_estimate(store_.get(), spec, 60, VideoConfig{});
  // Sizes are video plus audio rate times the length. Small: (6,000,000 + 128,000) * 60 / 8 =
  // 45,960,000 bytes. Smallest: (2,800,000 + 96,000) * 60 / 8 = 21,720,000.
  EXPECT_EQ(e, (ExportEstimate{60, 75'000'000, 45'960'000, 21'720'000, 2560, 1440, 60, false}));
  EXPECT_EQ(export_estimate_to_json(e).dump(),
            R"({"totalSecs":60.0,"rawBytes":75000000,"smallBytes":45960000,"smallestBytes":21720000,)"
            R"("sourceWidth":2560,"sourceHeight":1440,"sourceFps":60,"mixedSources":false,)"
            R"("smallCapHeight":1080,"smallestCapHeight":720,"hardwareEncoder":null})");

  VideoConfig sixty;
  sixty.fps = 60;
  // The setting is in kbit/s but the result in bit/s, and it is capped: 80000 comes out as
  // 50,000,000, not 80,000,000.
  EXPECT_EQ(export_default_bitrate(sixty), 20'000'000u);
  sixty.bitrate = 80000;
  EXPECT_EQ(export_default_bitrate(sixty), 50'000'000u);
  // A clip without a row weighs the default bitrate.
  spec.clips = {{"/no-row.mp4", {{0, 8}}}};
  // Without this reset the capped 50 Mbit/s would still apply. The default of 20 Mbit/s over 8
  // seconds gives 20,000,000 bytes.
  sixty.bitrate.reset();
  EXPECT_EQ(export_estimate(store_.get(), spec, 8, sixty).raw_bytes, 20'000'000u);
}

}  // namespace
}  // namespace qm::capture

// The real capture library under the desktop harness: Xvfb at 1920x1080
// with openbox. One test starts an X server of its own at an odd size and
// without a window manager.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "capture/obs_host/log_bridge.h"
#include "capture/obs_host/obs_boot.h"
#include "diag/log_file_writer.h"
#include "diag/log_layers.h"
#include "fixtures/eventually.h"
#include "fixtures/log_capture.h"
#include "fixtures/own_x_server.h"
#include "platform/child_process.h"
#include "platform/x_display.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace qm::capture {
namespace {
namespace fs = std::filesystem;
using log::Level;

// Whether the display $DISPLAY names runs an EWMH window manager.
bool ewmh_window_manager() {
  // xprop prints a window id for this root property when a window manager announces itself the
  // EWMH way; otherwise it prints a message without one. Stderr is discarded, since only the text
  // on stdout is searched.
  auto xprop = platform::ChildProcess::spawn(
      {.argv = {"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, .out = platform::Stdio::Pipe, .err = platform::Stdio::Null});
  if (!xprop) return false;
  auto output = xprop->collect();
  return output && output->out.find("window id") != std::string::npos;
}

// Searches only the lines logged under the library's target, so a line of the program with the
// same words cannot satisfy a check.
bool has_bridged_line(const testing::LogCapture& logs, std::string_view part) {
  for (const auto& e : logs.events())
    if (e.target == log::kCaptureLibraryTarget && e.message.find(part) != std::string::npos) return true;
  return false;
}

TEST(Libobs, DefaultsGiveA1080pCanvas48kHzAndX264) {
  testing::LogCapture logs;
  auto boot = obs_boot(VideoConfig{});
  ASSERT_TRUE(boot) << boot.error();
  EXPECT_EQ(boot->canvas_width, 1920u);
  EXPECT_EQ(boot->canvas_height, 1080u);
  EXPECT_EQ(boot->output_width, 1920u);
  EXPECT_EQ(boot->output_height, 1080u);
  EXPECT_EQ(boot->fps, 30u);
  auto encoders = boot->context->video_encoder_types();
  ASSERT_TRUE(encoders) << encoders.error();
  EXPECT_NE(std::find(encoders->begin(), encoders->end(), "obs_x264"), encoders->end());
  // The library's own report of its audio reset.
  EXPECT_TRUE(has_bridged_line(logs, "samples per sec: 48000"));
  // The program warns with this name when the switch to 48 kHz fails, so no such warning means the
  // fallback was not taken.
  EXPECT_TRUE(logs.matching(Level::Warn, "obs_reset_audio2").empty());
  auto video = boot->context->video_info();
  // Two levels are checked: the call itself may fail, and a successful call may still hold no
  // video info.
  ASSERT_TRUE(video && *video);
  EXPECT_EQ((*video)->base_width, 1920u);
  // Window capture registers only when $DISPLAY runs an EWMH window
  // manager (openbox here).
  EXPECT_EQ(boot->context->source_type_display_name("xcomposite_input").value().has_value(), ewmh_window_manager());
  EXPECT_TRUE(boot->context->source_type_display_name("xshm_input").value().has_value());

  // The first context is still alive here, and one process may hold just one at a time, so the
  // second boot must fail with a message and leave the first intact.
  auto second = obs_boot(VideoConfig{});
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().find("already uses the capture library"), std::string::npos);
  EXPECT_TRUE(boot->context->data_create());  // the first still answers
}

TEST(Libobs, ThreeStartsAndShutdownsInOneProcess) {
  // The boot result lives inside the loop body, so the context is torn down at the end of each
  // pass and the next pass can boot again. The scene, source, item and meter are declared after it
  // and are therefore destroyed before it, in reverse order.
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    auto boot = obs_boot(VideoConfig{});
    ASSERT_TRUE(boot) << boot.error();
    auto& ctx = *boot->context;
    auto scene = ctx.scene_create("quillmarsh_scene");
    ASSERT_TRUE(scene) << scene.error();
    ASSERT_TRUE(ctx.set_output_scene(0, *scene));
    auto settings = ctx.data_from_json(R"({"color": 4278190335, "width": 160, "height": 60})");
    ASSERT_TRUE(settings) << settings.error();
    auto color = ctx.source_create("color_source", "Quillmarsh Watermark", &*settings, nullptr);
    ASSERT_TRUE(color) << color.error();
    auto item = ctx.scene_add(*scene, *color);
    ASSERT_TRUE(item) << item.error();
    ObsTransform placed{.pos_x = 130.56f, .pos_y = 24.48f, .scale_x = 1.408f, .scale_y = 1.408f};
    ASSERT_TRUE(ctx.sceneitem_set_transform(*item, placed));
    auto read_back = ctx.sceneitem_transform(*item);
    ASSERT_TRUE(read_back);
    EXPECT_FLOAT_EQ(read_back->pos_x, 130.56f);
    EXPECT_FLOAT_EQ(read_back->scale_y, 1.408f);
    auto meter = ctx.volmeter_create(ObsFader::Log);
    ASSERT_TRUE(meter) << meter.error();
    // An unknown type is not an error: the call succeeds and carries an empty name.
    EXPECT_EQ(ctx.source_type_display_name("no_such_source_type").value(), std::nullopt);
  }
}

TEST(Libobs, LibraryLinesReachTheSessionLog) {
  qm::test::TempDir dir("qm-obs-session");
  fs::path path = dir / "session.log";
  auto writer = diag::LogFileWriter::open(path);
  ASSERT_TRUE(writer) << writer.error();
  std::vector<std::unique_ptr<log::Layer>> layers;
  layers.push_back(diag::make_session_file_layer(*writer));
  log::install_layers(std::move(layers));
  {
    // The inner scope ends the context before the writer stops; the shutdown line checked last is
    // logged during that teardown and would otherwise miss the file.
    auto boot = obs_boot(VideoConfig{});
    ASSERT_TRUE(boot) << boot.error();
  }
  (*writer)->stop_and_flush();
  // Layers are installed for the whole process, so the file layer is removed before later tests
  // log.
  log::install_layers({});
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  // Under the library's own target, apart from the program's capture lines.
  EXPECT_NE(text.str().find("INFO obs: video settings reset:"), std::string::npos) << text.str().substr(0, 2000);
  EXPECT_NE(text.str().find("obs: Freeing OBS context data"), std::string::npos);
}

TEST(Libobs, OwnXServerAtAnOddSizeWithoutAWindowManager) {
  // Locals are destroyed in reverse order: the context shuts down first, then the DISPLAY override
  // ends, and the server handle goes last, so the context is gone before the display it uses.
  auto server = qm::testing::own_x_server("1365x767x24");
  ASSERT_TRUE(server) << server.error();
  // The program opens $DISPLAY, and so do the capture plug-ins.
  test::ScopedEnv display("DISPLAY", server->display);
  {
    auto x = platform::XDisplay::open();
    ASSERT_TRUE(x) << x.error();
    platform::MonitorMode mode = (*x)->primary_monitor();
    EXPECT_FALSE(mode.primary_output);  // Xvfb flags no output primary: the screen size
    EXPECT_EQ(mode.width, 1365u);
    EXPECT_EQ(mode.height, 767u);
  }
  testing::LogCapture logs;
  VideoConfig native;
  native.resolution = VideoResolution::Native;
  auto boot = obs_boot(native);
  ASSERT_TRUE(boot) << boot.error();
  // Both sides are odd and drop by one to the next even number, 1365 to 1364 and 767 to 766; in
  // native mode the output takes this canvas size unchanged.
  EXPECT_EQ(boot->canvas_width, 1364u);
  EXPECT_EQ(boot->canvas_height, 766u);
  EXPECT_EQ(boot->output_width, 1364u);
  EXPECT_EQ(boot->output_height, 766u);
  EXPECT_EQ(logs.matching(Level::Info, "cropping"),
            std::vector<std::string>{"capture: cropping 1365x767 to 16:9 canvas 1364x766"});
  // Window capture needs an EWMH window manager, which this server lacks.
  EXPECT_EQ(boot->context->source_type_display_name("xcomposite_input").value(), std::nullopt);
  EXPECT_TRUE(boot->context->source_type_display_name("xshm_input").value().has_value());
}

TEST(Libobs, ARecordingStartsAndStops) {
  qm::test::TempDir dir("qm-obs-rec");
  fs::path file = dir / "rec_1.mp4";
  testing::LogCapture logs;
  VideoConfig small;
  small.resolution = VideoResolution::P480;
  auto boot = obs_boot(small);
  ASSERT_TRUE(boot) << boot.error();
  auto& ctx = *boot->context;
  auto scene = ctx.scene_create("quillmarsh_scene");
  ASSERT_TRUE(scene);
  ASSERT_TRUE(ctx.set_output_scene(0, *scene));
  auto color = ctx.source_create("color_source", "background", nullptr, nullptr);
  ASSERT_TRUE(color) << color.error();
  ASSERT_TRUE(ctx.scene_add(*scene, *color));

  auto out_settings = ctx.data_create();
  ASSERT_TRUE(out_settings);
  ASSERT_TRUE(ctx.data_set_string(*out_settings, "path", file.string()));
  // With these flags the MP4 starts with an empty index and then grows in self-contained
  // fragments, a new one at each keyframe, so data can be written before the recording ends.
  ASSERT_TRUE(ctx.data_set_string(*out_settings, "muxer_settings", "movflags=frag_keyframe+empty_moov+default_base_moof"));
  auto output = ctx.output_create("ffmpeg_muxer", "quillmarsh_recording", &*out_settings);
  ASSERT_TRUE(output) << output.error();
  auto video_settings = ctx.data_create();
  ASSERT_TRUE(video_settings);
  ASSERT_TRUE(ctx.data_set_string(*video_settings, "rate_control", "CRF"));
  ASSERT_TRUE(ctx.data_set_int(*video_settings, "crf", 23));
  ASSERT_TRUE(ctx.data_set_string(*video_settings, "preset", "ultrafast"));
  ASSERT_TRUE(ctx.data_set_int(*video_settings, "keyint_sec", 1));
  auto video = ctx.video_encoder_create("obs_x264", "quillmarsh_rec_video", &*video_settings);
  ASSERT_TRUE(video) << video.error();
  auto audio = ctx.audio_encoder_create("ffmpeg_aac", "Audio", nullptr, 0);
  ASSERT_TRUE(audio) << audio.error();
  // The encoders must be tied both to the output and to the main video and audio before the start;
  // an encoder without a media source has no frames to encode.
  ASSERT_TRUE(ctx.output_set_video_encoder(*output, *video));
  ASSERT_TRUE(ctx.output_set_audio_encoder(*output, *audio, 0));
  ASSERT_TRUE(ctx.encoder_use_main_video(*video));
  ASSERT_TRUE(ctx.encoder_use_main_audio(*audio));
  auto started = ctx.output_start(*output);
  // The outer result says whether the call could be made, the inner bool whether the output really
  // started; the library's last error explains a false.
  ASSERT_TRUE(started);
  ASSERT_TRUE(*started) << obs_output_last_error(*output);
  EXPECT_TRUE(*ctx.output_active(*output));

  // The muxer reports its file once it runs; the bytes reach the disk in
  // buffered fragments, at the latest when it stops.
  ASSERT_TRUE(qm::testing::eventually([&] { return has_bridged_line(logs, "Writing file"); }));
  // Stopping gets up to 20 seconds, and the output must be inactive as soon as the call returns.
  ASSERT_TRUE(ctx.output_stop(*output, std::chrono::seconds(20)));
  EXPECT_FALSE(*ctx.output_active(*output));
  std::error_code ec;
  EXPECT_GT(fs::file_size(file, ec), 1024u);
  // A second stop is reported as an error, not ignored, because the output is already inactive.
  auto again = ctx.output_stop(*output);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "OBS Error: Output is not active.");
}

}  // namespace
}  // namespace qm::capture

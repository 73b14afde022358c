// The library context over the recording fake: start-up and its failures,
// the one-context rule, the command thread, handles and shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <thread>

#include "capture/obs_host/log_bridge.h"
#include "capture/obs_host/obs_context.h"
#include "fixtures/obs_fake/obs_fake.h"
#include "fixtures/eventually.h"
#include "fixtures/log_capture.h"

namespace qm::capture {
namespace {

using log::Level;

// A start that succeeds on the fake as it stands; the failure tests spoil one thing at a time.
// Fields not set here keep their defaults, which show up in the expected calls as 30/1 frames and
// adapter 0.
ObsStartup startup_for_test() {
  ObsStartup startup;
  startup.display = std::make_shared<int>(0);  // stands in for the X connection
  startup.video.graphics_module = "libobs-opengl.so.1";
  startup.video.base_width = startup.video.output_width = 1920;
  startup.video.base_height = startup.video.output_height = 1080;
  return startup;
}

// Follows one context from start to shutdown through the calls the fake records. The order
// matters: the handlers and the display are handed over before startup, and audio and video are
// reset before modules are looked for.
TEST(ObsContext, StartsInOrderAndShutsDownWhenDropped) {
  FakeObsLibrary fake;
  auto context = ObsContext::start(fake, startup_for_test());
  ASSERT_TRUE(context) << context.error();
  EXPECT_TRUE(fake.running());
  auto calls = fake.calls();
  const std::vector<std::string> start_sequence = {
      "get_version",
      "set_crash_handler(bridge)",
      "set_log_handler(bridge)",
      "set_x11_platform(display)",
      "startup(en-US)",
      "reset_audio(44100 Hz, max 0 ms, fixed false)",
      "reset_video(libobs-opengl.so.1 1920x1080->1920x1080 30/1 adapter 0)",
      "set_video_levels(300 1000)",
      "find_modules",
  };
  // Checked with ASSERT because the range below would run past the end of a shorter list.
  ASSERT_GE(calls.size(), start_sequence.size());
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + start_sequence.size()), start_sequence);
  // Our own source and output types register after the modules, at every
  // start.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
            (std::vector<std::string>{"post_load_modules", "register_audio_source(quillmarsh_app_audio_capture)",
                                      "register_video_source(quillmarsh_x11_capture)", "register_recording_output"}));
  // Only the allow-list is loaded: never the front-end or web-socket plug-ins.
  auto loaded = fake.loaded_modules();
  // Sorted because the test fixes which modules are loaded, not in which order.
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(loaded, (std::vector<std::string>{"image-source", "linux-capture", "linux-pulseaudio", "obs-ffmpeg",
                                              "obs-filters", "obs-outputs", "obs-x264"}));
  EXPECT_FALSE(fake.called("open_module(frontend-tools)"));
  EXPECT_FALSE(fake.called("open_module(obs-websocket)"));

  // Clearing a channel that holds nothing is accepted.
  ASSERT_TRUE((*context)->set_output_source(3, nullptr));
  auto scene = (*context)->scene_create("quillmarsh_scene");
  ASSERT_TRUE(scene) << scene.error();
  ASSERT_TRUE((*context)->set_output_scene(0, *scene));
  EXPECT_EQ(fake.output_channel(0), scene->raw());
  *scene = {};
  // The scene handle was emptied on the line before: a handle keeps the library alive, so with it
  // still held this reset would not shut anything down.
  context->reset();
  EXPECT_FALSE(fake.running());
  // The earlier list is a copy taken before the shutdown, so it has to be fetched again.
  calls = fake.calls();
  ASSERT_GE(calls.size(), 3u);
  // The occupied channel is emptied before the shutdown, which lets go of the scene while the
  // library still runs. The log handler is put back last, so lines written during the shutdown
  // still go through the bridge.
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"set_output_source(0)", "shutdown", "set_log_handler(default)"}));
  EXPECT_EQ(fake.output_channel(0), nullptr);
  EXPECT_EQ(fake.live("scene"), 0u);
}

// Each block has its own fake and makes one step of the start fail. As only one context may exist
// at a time, a failed start that kept its claim would also make the blocks after it fail, with the
// wrong text.
TEST(ObsContext, StartFailuresAndTheirTexts) {
  {
    FakeObsLibrary fake;
    fake.set_version(0);
    auto context = ObsContext::start(fake, startup_for_test());
    ASSERT_FALSE(context);
    EXPECT_TRUE(context.error().starts_with("OBS Error: ")) << context.error();
    EXPECT_NE(context.error().find("version 0"), std::string::npos);
    // A version of 0 stops the start at its first call: no handler is installed and so none has to
    // be put back.
    EXPECT_EQ(fake.calls(), std::vector<std::string>{"get_version"});
  }
  {
    FakeObsLibrary fake;
    fake.fail("startup");
    auto context = ObsContext::start(fake, startup_for_test());
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error(), "OBS Error: Unexpected error: Failed to initialize OBS runtime: Failure");
    EXPECT_FALSE(fake.called("shutdown"));  // nothing had started
    // The log handler went in before startup, so it must be taken out again even though the
    // library never ran.
    EXPECT_TRUE(fake.called("set_log_handler(default)"));
    // Nothing is left behind: the next start goes through.
    auto again = ObsContext::start(fake, startup_for_test());
    EXPECT_TRUE(again) << again.error();
  }
  {
    testing::LogCapture logs;  // the escaping exception is reported as a panic
    FakeObsLibrary fake;
    // The exception is thrown on the command thread, where the caller cannot catch it. The caller
    // sees only that no result of the initialisation arrived, hence the channel error in place of
    // a reason.
    fake.throw_in("startup");
    auto context = ObsContext::start(fake, startup_for_test());
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error(), "OBS Error: Runtime channel error: Failed to receive initialization result");
    // The new context is a temporary, dropped at the end of this statement, so it does not stand
    // in the way of the next block.
    EXPECT_TRUE(ObsContext::start(fake, startup_for_test()));
  }
  {
    FakeObsLibrary fake;
    // Video reset reports a code and not just success or failure, and the code's name ends up in
    // the error text.
    fake.set_video_reset_code(static_cast<int>(ObsVideoReset::ModuleNotFound));
    auto context = ObsContext::start(fake, startup_for_test());
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error(),
              "OBS Error: Unexpected error: Failed to initialize OBS runtime: VideoResetFailed(ModuleNotFound)");
    EXPECT_TRUE(fake.called("shutdown"));  // the library had started: it is shut down again
    EXPECT_FALSE(fake.running());
  }
  {
    FakeObsLibrary fake;
    fake.fail("reset_audio");
    auto context = ObsContext::start(fake, startup_for_test());
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error(), "OBS Error: Unexpected error: Failed to initialize OBS runtime: AudioResetFailed");
  }
  {
    // No display: refused before any thread or library call.
    FakeObsLibrary fake;
    ObsStartup startup = startup_for_test();
    // Only the display is missing. The version query is then the one call the fake records, and a
    // later start with a display goes through.
    startup.display.reset();
    auto context = ObsContext::start(fake, std::move(startup));
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error(), "OBS Error: Unexpected error: Failed to initialize OBS runtime: NoDisplay");
    EXPECT_EQ(fake.calls(), std::vector<std::string>{"get_version"});
    EXPECT_TRUE(ObsContext::start(fake, startup_for_test()));
  }
}

// The second start uses a different fake, which shows that the limit covers the whole process and
// not one library object. The first context must stay usable after the refusal, and dropping it
// makes room for a new one.
TEST(ObsContext, ASecondStartFailsAndLeavesTheFirstRunning) {
  FakeObsLibrary fake;
  auto first = ObsContext::start(fake, startup_for_test());
  ASSERT_TRUE(first);
  FakeObsLibrary other;
  auto second = ObsContext::start(other, startup_for_test());
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), "OBS Error: A thread already uses the capture library; only one context can exist at a time");
  EXPECT_FALSE(other.called("startup"));
  EXPECT_TRUE(fake.running());
  EXPECT_TRUE((*first)->data_create());
  first->reset();
  EXPECT_TRUE(ObsContext::start(fake, startup_for_test()));
}

TEST(ObsContext, CallsRunOnTheCommandThread) {
  FakeObsLibrary fake;
  auto context = ObsContext::start(fake, startup_for_test());
  ASSERT_TRUE(context);
  // The call waits for its function to finish and hands back the result, here the id of the thread
  // it ran on. That is also why the function can capture the test's locals by reference.
  auto id = (*context)->call([&](ObsLibrary&) {
    // A nested call from the command thread runs at once instead of
    // waiting behind itself.
    EXPECT_TRUE((*context)->on_command_thread());
    EXPECT_TRUE((*context)->call([](ObsLibrary&) { return 1; }));
    return std::this_thread::get_id();
  });
  ASSERT_TRUE(id);
  // The work ran on a thread other than the test's own, and the test's thread is not taken for the
  // command thread afterwards.
  EXPECT_NE(*id, std::this_thread::get_id());
  EXPECT_FALSE((*context)->on_command_thread());
}

// Holds the command thread inside one call and lets others pile up behind it. The blocking call is
// already running and so is not among the queued ones.
TEST(ObsContext, MoreThanFiftyWaitingCallsWarn) {
  testing::LogCapture logs;
  FakeObsLibrary fake;
  auto started = ObsContext::start(fake, startup_for_test());
  ASSERT_TRUE(started);
  std::shared_ptr<ObsContext> context = std::move(*started);
  std::latch release(1);
  std::latch busy(1);
  std::thread blocker([&] {
    (void)context->call([&](ObsLibrary&) {
      busy.count_down();
      release.wait();
    });
  });
  // Waits until the blocker is really on the command thread. Queuing earlier could put other calls
  // ahead of it or count the blocker itself as waiting, and the numbers below would be off by one.
  busy.wait();
  std::vector<std::thread> callers;
  // Each call blocks the thread that makes it, so each needs a thread of its own.
  auto queue_one = [&] { callers.emplace_back([&] { (void)context->call([](ObsLibrary&) {}); }); };
  for (int i = 0; i < 51; ++i) queue_one();
  // With 51 calls waiting there is still no warning: the length is judged before a call joins the
  // queue, and the 51st found 50 there. The 52nd finds 51, which is more than 50, and warns.
  EXPECT_TRUE(testing::eventually([&] { return context->queued_commands() >= 51; }));
  EXPECT_TRUE(logs.matching(Level::Warn, "queued commands").empty());
  queue_one();
  EXPECT_TRUE(testing::eventually([&] { return context->queued_commands() >= 52; }));
  // Has to come before the joins, since the blocker and the queued callers cannot finish until the
  // command thread is let go.
  release.count_down();
  blocker.join();
  for (auto& t : callers) t.join();
  EXPECT_EQ(logs.matching(Level::Warn, "queued commands"),
            std::vector<std::string>{"More than 50 queued commands. Try to batch them together."});
  EXPECT_EQ(context->queued_commands(), 0u);
}

// Handles share ownership of the library with the context. The test drops the context first, then
// the data handles, and the library may stop only when the source, the last holder, goes.
TEST(ObsContext, HandlesKeepTheLibraryAliveAndReleaseTheirReferences) {
  FakeObsLibrary fake;
  auto started = ObsContext::start(fake, startup_for_test());
  ASSERT_TRUE(started);
  std::shared_ptr<ObsContext> context = std::move(*started);
  auto settings = context->data_create();
  ASSERT_TRUE(settings);
  ASSERT_TRUE(context->data_set_string(*settings, "file", "/tmp/watermark.png"));
  auto source = context->source_create("image_source", "Quillmarsh Watermark", &*settings, nullptr);
  ASSERT_TRUE(source) << source.error();
  EXPECT_EQ(fake.object(source->raw())->type, "image_source");
  // Asks the source for its settings through a second handle with its own reference, which must be
  // released like the first.
  auto own = context->source_settings(*source);
  ASSERT_TRUE(own);
  // The value set before the source was created has reached the source's settings.
  EXPECT_EQ(fake.object(own->raw())->values.at("file"), "/tmp/watermark.png");

  context.reset();
  *settings = {};
  *own = {};
  EXPECT_TRUE(fake.running());  // the source still holds the library
  *source = {};
  // Emptying the last handle releases the source and then shuts the library down. The live counts
  // below show that no reference was left behind on the way.
  EXPECT_FALSE(fake.running());
  EXPECT_EQ(fake.live("source"), 0u);
  EXPECT_EQ(fake.live("data"), 0u);
}

TEST(ObsContext, NullObjectsAndNulTextsAreLibraryErrors) {
  FakeObsLibrary fake;
  auto context = ObsContext::start(fake, startup_for_test());
  ASSERT_TRUE(context);
  // The fake does not offer this source type and returns null, which becomes an error naming the
  // function and its arguments.
  auto missing = (*context)->source_create("game_capture", "Deadlock Game Capture", nullptr, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            "OBS Error: The function returned a null pointer, often indicating an error with creating the object of "
            "the requested pointer. Details: Some(\"obs_source_create game_capture Deadlock Game Capture\")");
  // The text must hold a JSON object: an array at the top is refused, although it is valid JSON.
  EXPECT_FALSE((*context)->data_from_json("[1, 2]"));
  EXPECT_TRUE((*context)->data_from_json(R"({"db": 3.5})"));
  // The length is given because the text has a NUL inside: 11 letters, the NUL and an x make 13.
  // Passed as a plain C string it would end at the NUL and be found as "gain_filter", so it must
  // be refused and not shortened.
  auto nul = (*context)->source_type_display_name(std::string_view("gain_filter\0x", 13));
  ASSERT_FALSE(nul);
  EXPECT_TRUE(nul.error().starts_with("OBS Error: "));
  EXPECT_EQ(*(*context)->source_type_display_name("gain_filter"), "Gain");
  // An unknown type or name is not an error: the call succeeds and holds an empty optional. The
  // first star reads the result, the second steps through the context pointer.
  EXPECT_EQ(*(*context)->source_type_display_name("game_capture"), std::nullopt);
  EXPECT_EQ(*(*context)->source_by_name("nothing by this name"), std::nullopt);
}

// The audio encoder is dropped by its kind, the other two by their capability flags. Those that
// remain keep the library's order.
TEST(ObsContext, EncoderTypesLeaveOutAudioDeprecatedAndInternal) {
  FakeObsLibrary fake;
  fake.set_encoder_types({{"ffmpeg_aac", ObsEncoderKind::Audio},
                          {"obs_x264", ObsEncoderKind::Video},
                          {"ffmpeg_nvenc", ObsEncoderKind::Video},
                          {"old_thing", ObsEncoderKind::Video},
                          {"hidden_thing", ObsEncoderKind::Video}},
                         {{"old_thing", kObsEncoderCapDeprecated}, {"hidden_thing", kObsEncoderCapInternal}});
  auto context = ObsContext::start(fake, startup_for_test());
  ASSERT_TRUE(context);
  EXPECT_EQ(*(*context)->video_encoder_types(), (std::vector<std::string>{"obs_x264", "ffmpeg_nvenc"}));
}

TEST(ObsContext, OutputStopAndLastError) {
  FakeObsLibrary fake;
  auto context = ObsContext::start(fake, startup_for_test());
  ASSERT_TRUE(context);
  auto output = (*context)->output_create("ffmpeg_muxer", "quillmarsh_recording", nullptr);
  ASSERT_TRUE(output);
  // The library has no error text for this output yet, so a fixed text stands in for it.
  EXPECT_EQ(obs_output_last_error(*output), "Unknown error");
  // The byte FF cannot occur in UTF-8. It is replaced by U+FFFD, the bytes EF BF BD, and the rest
  // of the text is kept, so the message can go on to places that need valid UTF-8.
  fake.set_output_last_error(output->raw(), "disk \xFF full");
  EXPECT_EQ(obs_output_last_error(*output), "disk \xEF\xBF\xBD full");

  // Stopping an output that is not running is an error at once, not a wait for a stop signal that
  // would not come.
  auto inactive = (*context)->output_stop(*output);
  ASSERT_FALSE(inactive);
  EXPECT_EQ(inactive.error(), "OBS Error: Output is not active.");
  // The result is checked twice: once that the call reached the library, once that the library
  // agreed to start.
  ASSERT_TRUE(*(*context)->output_start(*output));
  EXPECT_TRUE(*(*context)->output_active(*output));
  EXPECT_TRUE((*context)->output_stop(*output, std::chrono::seconds(5)));
  EXPECT_FALSE(*(*context)->output_active(*output));
  // The stop waits by means of a callback on the output. It must be disconnected again, or a later
  // stop would call into a wait that is over.
  EXPECT_TRUE(fake.object(output->raw())->stop_callbacks.empty());
}

TEST(ObsContext, LibraryLinesGoThroughTheBridgeWhileTheContextLives) {
  testing::LogCapture logs;
  FakeObsLibrary fake;
  auto context = ObsContext::start(fake, startup_for_test());
  ASSERT_TRUE(context);
  // The bridge receives a format and its arguments, as the library sends them, and has to build
  // the finished text itself. Level 300 becomes Info and 100 becomes Error.
  fake.log(300, "obs_init: %s", "done");
  fake.log(100, "failed to %s", "open");
  context->reset();
  // The default handler is back by now, so this line must not reach the log.
  fake.log(300, "after shutdown");
  std::vector<testing::LoggedEvent> bridged;
  for (const auto& e : logs.events())
    if (e.target == log::kCaptureLibraryTarget) bridged.push_back(e);
  // Only events with the library's own target are counted, since the capture also holds what the
  // context itself logs. Two of the three lines arrived, the ones sent while the context lived.
  ASSERT_EQ(bridged.size(), 2u);
  EXPECT_EQ(bridged[0].message, "obs_init: done");
  EXPECT_EQ(bridged[0].level, Level::Info);
  EXPECT_EQ(bridged[1].level, Level::Error);
}

}  // namespace
}  // namespace qm::capture

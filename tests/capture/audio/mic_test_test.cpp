// The microphone test over the recording fake: its start and refusals, the
// filter chain swap, the level meter and emitter, and the teardown order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../session/session_fixture.h"
#include "capture/audio/mic_test.h"
#include "fixtures/eventually.h"
#include "fixtures/log_capture.h"
#include "support/test_host.h"

namespace qm::capture {
namespace {

using log::Level;

// Drives the microphone test through a fake library that records its calls, so both the resulting
// objects and the order of the calls can be checked. The fixture's tests go through start(), which
// fills slot on success and leaves it empty on a refusal; mic_test_update swaps the filters of the
// running test and mic_test_stop empties slot. Levels go from the meter callback into a shared
// MicLevels cell, from which an emitter sends mic_level events to the test host. The deps
// callbacks read the fixture's members when called, so a test may change them between starts.
class MicTestFake : public ::testing::Test {
 protected:
  MicTestFake() {
    deps.boot = testing::fake_boot(world.fake, world.monitor);
    deps.video_config = [] { return VideoConfig{}; };
    deps.audio_config = [this] { return world.audio; };
    // No value means that an output exists; a text is the reason why there is none.
    deps.output_missing = [this] { return missing; };
  }

  // Calls share one slot, so a second start meets the test that the first one left there.
  Result<void> start(std::vector<MicFilter> filters = {}) {
    return mic_test_start(slot, shell::EventSender(app, kMicLevelEvent), filters, deps);
  }
  std::size_t levels_sent() const {
    std::size_t n = 0;
    for (const auto& event : host->events()) n += event.name == "mic_level";
    return n;
  }
  // The calls from the first one named `from` on.
  std::vector<std::string> calls_from(const std::string& from) const {
    std::vector<std::string> calls = world.fake.calls();
    // If the call was never made, the result is empty, and a comparison with an expected list
    // fails plainly.
    auto first = std::ranges::find(calls, from);
    return {first, calls.end()};
  }

  testing::FakeSessionWorld world;
  MicTestDeps deps;
  std::optional<std::string> missing;
  std::shared_ptr<test::TestHost> host = std::make_shared<test::TestHost>();
  shell::AppHandle app{host};
  // Declared last and so destroyed first: a test still running at the end of a body is torn down
  // while the fake library and the host exist.
  std::unique_ptr<MicTest> slot;
};

TEST_F(MicTestFake, MonitorsTheStoredMicrophoneThroughTheAllowedFilters) {
  qm::testing::LogCapture logs;
  world.audio.mic_device = "alsa_input.usb";
  // Two filters go in, but "bogus" is not an allowed one, so the log line and the source both
  // count one.
  ASSERT_TRUE(start({{"gain_filter", true, {{"db", 6.0}}}, {"bogus", true, nullptr}}));
  ASSERT_TRUE(slot);
  EXPECT_EQ(logs.matching(Level::Info, "mic test:"),
            std::vector<std::string>{"mic test: monitoring started (1 filter(s))"});
  ObsRaw mic = world.fake.find("source", "Microphone");
  EXPECT_EQ(world.fake.object(world.fake.object(mic)->settings)->values["device_id"], "alsa_input.usb");
  // Monitor only means that the microphone is heard on the monitoring device and kept out of the
  // output mix.
  EXPECT_EQ(world.fake.object(mic)->monitoring, ObsMonitoring::MonitorOnly);
  EXPECT_EQ(world.fake.output_channel(1), mic);
  EXPECT_TRUE(world.fake.called("set_audio_monitoring_device(Default, default)"));
  EXPECT_TRUE(world.fake.called("volmeter_create(2)"));
  EXPECT_EQ(world.fake.object(mic)->filters.size(), 1u);

  // The swap leaves the source itself in place, so the handle in mic stays good through both
  // updates. An empty list takes the old filter off and adds none.
  mic_test_update(*slot, {});
  EXPECT_TRUE(world.fake.called("source_filter_remove(Mic Filter 0 (gain_filter))"));
  EXPECT_TRUE(world.fake.object(mic)->filters.empty());
  EXPECT_EQ(logs.matching(Level::Info, "rebuilt"), std::vector<std::string>{"mic test: filter chain rebuilt (0 filter(s))"});
  mic_test_update(*slot, {{"noise_suppress_filter", true, nullptr}, {"gain_filter", true, nullptr}});
  EXPECT_EQ(world.fake.object(mic)->filters.size(), 2u);
}

TEST_F(MicTestFake, TeardownTakesTheMeterOffFirstAndShutsTheLibraryDown) {
  qm::testing::LogCapture logs;
  ASSERT_TRUE(start({{"gain_filter", true, nullptr}}));
  mic_test_stop(slot);
  EXPECT_FALSE(slot);
  // With the callback removed first, no level can arrive while the meter is taken apart. The
  // channel is cleared before the shutdown, and the default log handler returns after it. The
  // comparison runs to the last recorded call, so an extra call would fail it too.
  EXPECT_EQ(calls_from("volmeter_remove_callback"),
            (std::vector<std::string>{"volmeter_remove_callback", "volmeter_detach_source", "volmeter_destroy",
                                      "set_output_source(1)", "shutdown", "set_log_handler(default)"}));
  EXPECT_EQ(logs.matching(Level::Info, "mic test: stopped").size(), 1u);
  EXPECT_FALSE(world.fake.running());
  EXPECT_EQ(world.fake.live("source"), 0u);
  mic_test_stop(slot);  // none running: nothing
}

TEST_F(MicTestFake, WithoutAMeterTheTestRunsAndTearsDownWithoutOne) {
  qm::testing::LogCapture logs;
  // A missing meter costs the level display but not the monitoring, so the start still succeeds.
  world.fake.fail("volmeter_create");
  ASSERT_TRUE(start());
  EXPECT_EQ(logs.matching(Level::Warn, "volmeter"),
            std::vector<std::string>{"mic test: volmeter create failed — no level meter"});
  mic_test_stop(slot);
  EXPECT_FALSE(world.fake.called("volmeter_remove_callback"));
  EXPECT_FALSE(world.fake.called("volmeter_destroy"));
  EXPECT_EQ(std::ranges::count(world.fake.calls(), "set_output_source(1)"), 2);  // set, then cleared
  // The recorded text names just the channel, so the empty channel is what shows that the second
  // call was the clearing one.
  EXPECT_EQ(world.fake.output_channel(1), nullptr);
  EXPECT_EQ(logs.matching(Level::Info, "mic test: stopped").size(), 1u);
}

TEST_F(MicTestFake, ASecondStartReplacesTheFirst) {
  qm::testing::LogCapture logs;
  ASSERT_TRUE(start());
  ASSERT_TRUE(start());
  std::vector<std::string> lines = logs.matching(Level::Info, "mic test:");
  // The "stopped" line between the two starts shows that the old test is torn down before the new
  // one begins, and the library is started twice instead of being shared.
  EXPECT_EQ(lines, (std::vector<std::string>{"mic test: monitoring started (0 filter(s))", "mic test: stopped",
                                             "mic test: monitoring started (0 filter(s))"}));
  EXPECT_EQ(world.fake.startups(), 2);
  EXPECT_TRUE(world.fake.running());
}

TEST_F(MicTestFake, NoOutputRefusesTheStartAndLeavesNothing) {
  qm::testing::LogCapture logs;
  struct Case {
    const char* what;
    std::optional<std::string> missing;
    bool library_refuses;
  };
  // The first two cases are refused because output_missing gives a reason. In the third an output
  // is reported, but the library turns down the monitoring device.
  for (const Case& c : {Case{"no server", "pa_context_connect: Connection refused (error 6)", false},
                        Case{"no sink", "the sound server has no playback device", false},
                        Case{"library refuses", std::nullopt, true}}) {
    missing = c.missing;
    if (c.library_refuses) world.fake.fail("set_audio_monitoring_device");
    auto refused = start({{"gain_filter", true, nullptr}});
    ASSERT_FALSE(refused) << c.what;
    // The three cases give the same text; the particular reason is not part of the returned error.
    EXPECT_EQ(refused.error(), "audio monitoring is unavailable (no output device?)") << c.what;
    EXPECT_FALSE(slot) << c.what;
    EXPECT_FALSE(world.fake.running()) << c.what;
    EXPECT_EQ(world.fake.live("source"), 0u) << c.what;
  }
  // A refused start never got as far as monitoring, so it must not log the end of a test either.
  EXPECT_TRUE(logs.matching(Level::Info, "mic test: stopped").empty());
  missing.reset();
  EXPECT_TRUE(start());
}

TEST_F(MicTestFake, AMicrophoneThatCannotBeMadeIsTheError) {
  world.fake.fail("source_create");
  auto refused = start();
  ASSERT_FALSE(refused);
  // The library's own error comes through here, not the text about a missing output device.
  EXPECT_TRUE(refused.error().starts_with("OBS Error: ")) << refused.error();
  EXPECT_FALSE(world.fake.running());
}

TEST(MicVolmeterCallback, StoresTheFirstChannelClampedToTheMeterRange) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::optional<float> magnitude, peak;
    float want_magnitude, want_peak;
  };
  // A NaN or an absent array gives the floor of -100, -120 and minus infinity are raised to it,
  // 3.0 is cut to 0, and -12.5 and -3.0 pass unchanged.
  for (const Case& c : {Case{nan, 3.0f, -100.0f, 0.0f}, Case{-120.0f, -inf, -100.0f, -100.0f},
                        Case{-12.5f, std::nullopt, -12.5f, -100.0f}, Case{std::nullopt, -3.0f, -100.0f, -3.0f},
                        Case{std::nullopt, std::nullopt, -100.0f, -100.0f}}) {
    MicLevels levels;
    // No case expects -50, so a callback that left the peak untouched would be caught.
    levels.peak = -50.0f;
    // The second channel holds 1.0, which would clamp to 0, so mixing it in or taking the louder
    // channel would show. The 0 for an absent value is never read, as a null pointer is passed
    // instead of the array.
    float magnitude[kObsMaxAudioChannels] = {c.magnitude.value_or(0), 1.0f};
    float peak[kObsMaxAudioChannels] = {c.peak.value_or(0), 1.0f};
    mic_volmeter_callback(&levels, c.magnitude ? magnitude : nullptr, c.peak ? peak : nullptr, nullptr);
    EXPECT_EQ(levels.magnitude.load(), c.want_magnitude);
    EXPECT_EQ(levels.peak.load(), c.want_peak);
  }
  mic_volmeter_callback(nullptr, nullptr, nullptr, nullptr);  // no cell: nothing
}

TEST_F(MicTestFake, TheMeterReachesTheInterfaceAndAtMostOneLevelFollowsTheStop) {
  ASSERT_TRUE(start());
  ObsRaw meter = world.fake.find("volmeter", "");
  float magnitude[kObsMaxAudioChannels] = {-30.1f};
  float peak[kObsMaxAudioChannels] = {-20.7f};
  world.fake.meter_update(meter, magnitude, peak);
  // Two events are awaited because the first may have been sent with the starting levels, before
  // the update reached the cell.
  ASSERT_TRUE(qm::testing::eventually([&] { return levels_sent() >= 2; }));
  // The single-precision levels widened, as the interface has always read them.
  EXPECT_EQ(host->events().back().text, R"({"peak":-20.700000762939453,"magnitude":-30.100000381469727})");

  // A weak reference, taken before the stop empties slot, so the test does not itself keep the
  // cell alive.
  std::weak_ptr<MicLevels> cell = slot->levels;
  mic_test_stop(slot);
  std::size_t at_stop = levels_sent();
  // The emitter holds the last share of the cell until it has ended.
  ASSERT_TRUE(qm::testing::eventually([&] { return cell.expired(); }));
  // The stop does not wait for the emitter, so a level already on its way may still arrive, but no
  // second one.
  EXPECT_LE(levels_sent(), at_stop + 1);
}

}  // namespace
}  // namespace qm::capture

// The audio sources of a capture run and the microphone filter chain over
// the recording fake.
#include <gtest/gtest.h>

#include "capture/audio/sources.h"
#include "capture/obs_host/app_audio_source.h"
#include "fixtures/obs_fake/obs_fake.h"
#include "fixtures/log_capture.h"

namespace qm::capture {
namespace {

using log::Level;

// Builds the audio sources of a recording over a fake library and checks the settings, mixer
// masks, track labels and log lines that result. build() hands audio_sources_build the config, the
// process id 4242 for the game and a window listing taken from windows; an empty optional there
// plays a listing that failed. The filter chain is tested apart from the build, by creating a
// microphone source and attaching filters to it directly. The text helpers at the end need neither
// the fake nor the fixture.
class AudioSources : public ::testing::Test {
 protected:
  void SetUp() override {
    // expander_filter is absent from these types, which makes it the filter with a missing plug-in
    // in MicDeviceAndFilterChain.
    fake.set_source_types({{"pulse_input_capture", "Mic"},
                           {"pulse_output_capture", "Desktop"},
                           {"quillmarsh_app_audio_capture", "Application Audio Capture"},
                           {"gain_filter", "Gain"},
                           {"limiter_filter", "Limiter"},
                           {"noise_suppress_filter", "Noise Suppression"}});
    ObsStartup startup;
    startup.display = std::make_shared<int>(0);
    context = ObsContext::start(fake, std::move(startup)).value();
    scene = context->scene_create("quillmarsh_scene").value();
  }

  Result<AudioSetup> build(const AudioConfig& config) {
    return audio_sources_build(*context, scene, config, 4242, [this]() -> Result<std::vector<platform::DesktopWindow>> {
      if (!windows) return Err("no display");
      return *windows;
    });
  }
  // The order of the calls is kept, so the masks can be compared with the sources in the order
  // they were routed.
  std::vector<std::string> mixer_calls() {
    std::vector<std::string> out;
    for (const auto& call : fake.calls())
      if (call.starts_with("source_set_audio_mixers")) out.push_back(call);
    return out;
  }
  // The source object holds a handle to a separate settings object, hence the two lookups. Numbers
  // are compared as text too, such as "2" for the priority.
  std::string setting(const AudioSourceHandle& h, const std::string& key) {
    return fake.object(fake.object(h.source.raw())->settings)->values[key];
  }

  // Declared before the context and the scene, so it outlives both: they are destroyed first and
  // may still call into it.
  FakeObsLibrary fake;
  std::shared_ptr<ObsContext> context;
  ObsScene scene;
  // The second field is the process id that ties the first entry to build(). The paths of Discord
  // and VoiceChat.EXE differ in case from the program names beside them, which the lookups below
  // depend on.
  std::optional<std::vector<platform::DesktopWindow>> windows = std::vector<platform::DesktopWindow>{
      {1, 4242, "Dead:lock #1", "deadlock.exe", "Deadlock", "/steam/common/Deadlock/game/bin/deadlock.exe"},
      {2, 77, "Discord", "discord", "discord", "/usr/share/discord/Discord"},
      {3, 78, "Chat", "voicechat", "VoiceChat", "/opt/VoiceChat.EXE"},
      {4, 79, "Music", "music", "Music", "/usr/bin/music"},
  };
};

TEST_F(AudioSources, DesktopModeIgnoresDiscordAndExtras) {
  qm::testing::LogCapture logs;
  AudioConfig config;
  config.mode = AudioMode::Desktop;
  config.discord = true;
  config.extras = {{"Chat", "voicechat.exe"}, {"Music", "music"}, {"X", "x"}};
  auto setup = build(config);
  ASSERT_TRUE(setup) << setup.error();
  // One label although Discord and three extras are set: the desktop source already carries what
  // those programs play.
  EXPECT_EQ(setup->track_labels, std::vector<std::string>{"Desktop Audio"});
  EXPECT_EQ(setting(setup->sources[0], "device_id"), "default");
  EXPECT_EQ(fake.object(setup->sources[0].source.raw())->type, "pulse_output_capture");
  // Bit 0 is the shared track. This lone source gets no track of its own, as the summary line with
  // 0 individual tracks confirms.
  EXPECT_EQ(logs.matching(Level::Info, "routed"), std::vector<std::string>{"audio: source[0] routed to mixers 0b0001"});
  EXPECT_EQ(logs.matching(Level::Info, "source(s)"),
            std::vector<std::string>{"audio: 1 source(s) [Desktop Audio] -> track 0 shared + 0 individual tracks"});
}

TEST_F(AudioSources, GameModeMasksLabelsAndTheCap) {
  qm::testing::LogCapture logs;
  AudioConfig config;
  config.mic = true;
  config.discord = true;
  // Game, microphone and Discord take three of the five places, so the first two extras get in and
  // the last two fall away. "VOICECHAT.exe" still finds /opt/VoiceChat.EXE, as case does not
  // count.
  config.extras = {{"Voice", "VOICECHAT.exe"}, {"Voice", "music"}, {"Third", "nothing.exe"}, {"Fourth", "x"}};
  auto setup = build(config);
  ASSERT_TRUE(setup) << setup.error();
  EXPECT_EQ(setup->track_labels,
            (std::vector<std::string>{"Game Audio", "Microphone", "Discord", "Voice", "Voice 2"}));
  // A source gets bit 0 for the shared track and a bit of its own, one above its index: 1 + 2 = 3
  // for the first, 1 + 32 = 33 for the fifth.
  EXPECT_EQ(mixer_calls(), (std::vector<std::string>{"source_set_audio_mixers(3)", "source_set_audio_mixers(5)",
                                                     "source_set_audio_mixers(9)", "source_set_audio_mixers(17)",
                                                     "source_set_audio_mixers(33)"}));
  EXPECT_EQ(logs.matching(Level::Info, "routed to mixers 0b100001").size(), 1u);
  // The window's title is escaped; the process source matches by program.
  EXPECT_EQ(setting(setup->sources[0], "window"), "Dead#3Alock #221:Deadlock:deadlock.exe");
  EXPECT_EQ(setting(setup->sources[0], "priority"), "2");
  // The last part is the file name from the path, "Discord", and not the lowercase program name of
  // the entry.
  EXPECT_EQ(setting(setup->sources[2], "window"), "Discord:discord:Discord");
  EXPECT_EQ(fake.object(fake.find("source", "Voice"))->type, "quillmarsh_app_audio_capture");
  // The extras past the fifth source are neither looked up nor logged.
  EXPECT_TRUE(logs.matching(Level::Warn, "not running").empty());
  EXPECT_EQ(setup->sources.size(), 5u);
  EXPECT_EQ(fake.live("item"), 5u);
}

TEST_F(AudioSources, MissingWindowsAndUnavailableSources) {
  qm::testing::LogCapture logs;
  windows.reset();  // the listing fails
  AudioConfig config;
  // With no listing there is nothing to find the extra in, so it counts as not running.
  config.extras = {{"Chat", "voicechat.exe"}};
  fake.fail("source_create", 1);  // the game's source is unavailable
  auto setup = build(config);
  ASSERT_TRUE(setup) << setup.error();
  // A game source that cannot be made does not fail the build; it ends with no tracks, no masks
  // and nothing in the scene.
  EXPECT_TRUE(setup->track_labels.empty());
  EXPECT_TRUE(mixer_calls().empty());
  EXPECT_FALSE(fake.called("scene_add"));
  EXPECT_EQ(logs.matching(Level::Warn, "no window for pid"),
            std::vector<std::string>{"Game Audio: no window for pid 4242; targeting deadlock.exe by executable"});
  // The source was never made, so its setting is read from the recorded calls. Title and class are
  // empty, leaving just the program to match by.
  EXPECT_TRUE(fake.called("data_set_string(window=::deadlock.exe)"));
  EXPECT_EQ(logs.matching(Level::Warn, "unavailable").size(), 1u);
  EXPECT_EQ(logs.matching(Level::Warn, "not running"),
            std::vector<std::string>{"audio: extra 'Chat' (voicechat.exe) not running; skipped"});
  EXPECT_EQ(logs.matching(Level::Info, "source(s)"),
            std::vector<std::string>{"audio: 0 source(s) [] -> track 0 shared + 0 individual tracks"});
}

TEST_F(AudioSources, LibraryLayerFailuresEndTheBuild) {
  AudioConfig config;
  config.mode = AudioMode::Desktop;
  config.mic = true;
  // The skip lets the desktop source through, so the failure falls on the second create.
  fake.fail("source_create", 1, /*skip=*/1);  // the microphone
  auto setup = build(config);
  // A failed microphone ends the whole build, whereas the failed game source in the test before
  // cost just that source.
  ASSERT_FALSE(setup);
  EXPECT_NE(setup.error().find("pulse_input_capture Microphone"), std::string::npos);
  fake.fail("scene_add", 1);
  EXPECT_FALSE(build(config));
}

TEST_F(AudioSources, MicDeviceAndFilterChain) {
  qm::testing::LogCapture logs;
  auto absent = mic_source_create(*context, std::nullopt);
  auto empty = mic_source_create(*context, std::string());
  auto chosen = mic_source_create(*context, std::string("alsa_input.usb"));
  ASSERT_TRUE(absent && empty && chosen);
  // No stored device and an empty one both mean the default device.
  EXPECT_EQ(setting(*absent, "device_id"), "default");
  EXPECT_EQ(setting(*empty, "device_id"), "default");
  EXPECT_EQ(setting(*chosen, "device_id"), "alsa_input.usb");
  EXPECT_EQ(fake.object(chosen->source.raw())->name, "Microphone");

  // Disabled, disallowed and missing filters do not reach the create call, so entry 1 is the first
  // create and entry 4 the second, which fails.
  fake.fail("source_create", 1, /*skip=*/1);  // the second created filter
  std::vector<MicFilter> filters{
      {"gain_filter", false, Json::object()},                       // 0: disabled, silent
      {"limiter_filter", true, Json{{"threshold", -6}}},            // 1: attached
      {"Gain_filter", true, nullptr},                               // 2: not allowed
      {"expander_filter", true, nullptr},                           // 3: plug-in missing
      {"gain_filter", true, nullptr},                               // 4: create fails
      {"gain_filter", true, nullptr},                               // 5: defaults
      {"gain_filter", true, Json{{"db", std::string("a\0b", 3)}}},  // 6: rejected, defaults
      {"noise_suppress_filter", true, Json::parse("[1]")},          // 7: rejected by the library
  };
  auto attached = mic_filters_attach(*context, chosen->source, filters);
  std::vector<std::string> names;
  for (const auto& h : attached) names.push_back(fake.object(h.source.raw())->name);
  // A name carries the filter's place in the given list, so skipped entries leave gaps. Entries 6
  // and 7 are attached although their settings were rejected.
  EXPECT_EQ(names, (std::vector<std::string>{"Mic Filter 1 (limiter_filter)", "Mic Filter 5 (gain_filter)",
                                             "Mic Filter 6 (gain_filter)", "Mic Filter 7 (noise_suppress_filter)"}));
  EXPECT_EQ(setting(attached[0], "threshold"), "-6");
  EXPECT_EQ(fake.object(chosen->source.raw())->filters.size(), 4u);
  auto warns = logs.matching(Level::Warn, "mic filter");
  // One warning for each of the entries 2, 3, 4, 6 and 7, in that order; the disabled entry 0
  // gives none.
  ASSERT_EQ(warns.size(), 5u);
  EXPECT_EQ(warns[0], "mic filter 'Gain_filter' not in the allowlist; skipped");
  EXPECT_EQ(warns[1],
            "mic filter 'expander_filter' unavailable — obs-filters.so missing from the OBS plug-in folder; skipped");
  EXPECT_TRUE(warns[2].starts_with("mic filter 'gain_filter' create failed (OBS Error: "));
  EXPECT_TRUE(warns[3].starts_with("mic filter 'gain_filter': settings rejected (OBS Error: "));
  EXPECT_NE(warns[3].find("NUL"), std::string::npos);
  EXPECT_TRUE(warns[4].starts_with("mic filter 'noise_suppress_filter': settings rejected ("));
  // A NUL never reaches the library as a cut-short text.
  EXPECT_FALSE(fake.called("data_create_from_json({\"db\":\"a"));
  EXPECT_EQ(logs.matching(Level::Info, "attached").front(), "audio: mic filter[1] 'limiter_filter' attached");
}

TEST(AudioSourceText, SpecifiersMasksAndLabels) {
  EXPECT_EQ(window_specifier("a:b#c", "K:", "x.exe"), "a#3Ab#22c:K#3A:x.exe");
  // The reverse way: the text after the last bare colon is "my#3Aprog#22.exe", and its escapes are
  // undone after the split, so the colon inside the name does not cut it.
  EXPECT_EQ(window_specifier_program("a#3Ab:K#3A:my#3Aprog#22.exe"), "my:prog#.exe");
  EXPECT_EQ(window_specifier_program("::deadlock.exe"), "deadlock.exe");
  // The mask is padded to at least four digits and grows beyond them when a higher bit is set, as
  // 17 shows.
  EXPECT_EQ(audio_mixer_mask_text(1), "0b0001");
  EXPECT_EQ(audio_mixer_mask_text(3), "0b0011");
  EXPECT_EQ(audio_mixer_mask_text(17), "0b10001");
  // The second "Voice" takes "Voice 2", so the given "Voice 2" has to become "Voice 2 2". The last
  // "Voice" finds 2 taken and goes on to 3.
  EXPECT_EQ(audio_track_labels({"Voice", "Voice", "Voice 2", "Voice"}),
            (std::vector<std::string>{"Voice", "Voice 2", "Voice 2 2", "Voice 3"}));
}

}  // namespace
}  // namespace qm::capture

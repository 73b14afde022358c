// The video and audio settings commands over a real clips.db: read and
// save with the strict record readers, the recommendation table over the
// fake engine's probe, and the fixed replies.
#include <gtest/gtest.h>

#include "capture/audio/audio_config.h"
#include "engine_command_fixture.h"

namespace qm::capture::testing {
namespace {

// Serves both as a value and, through json_dump, as the exact text expected in the store, so a new
// setting or a changed default has to be reflected here too.
const Json kDefaultVideo = json_parse(
    R"({"resolution":"1080p","custom_height":null,"wide_mode":"scale","fps":30,"encoder":"auto",)"
    R"("rate_control":"cqp","quality":21,"encoder_speed":"balanced","bitrate":null,"quota_gb":20,"monitor":null})")
                               .value();
const Json kDefaultAudio =
    json_parse(R"({"mode":"game","mic":false,"discord":false,"extras":[],"micFilters":[],"micDevice":null})").value();

// An empty object is a complete request: each absent field takes its default, and the save
// succeeds with a null reply.
TEST_F(EngineCommandTest, AnEmptyVideoConfigStoresTheDefaultsAndReadsBackExactly) {
  EXPECT_EQ(call("capture_video_config"), ok(kDefaultVideo));
  EXPECT_EQ(call("capture_set_video_config", {{"config", Json::object()}}), ok(nullptr));
  // Looks at the stored text itself, because a stored {} might read back as the same defaults.
  // This line is what proves the save writes out the full document.
  EXPECT_EQ(capture_setting_get(*store_, kVideoConfigKey), json_dump(kDefaultVideo));
  EXPECT_EQ(call("capture_video_config"), ok(kDefaultVideo));
}

// A refused save must have no partial effect. The starting config differs from the defaults in fps
// and monitor, so falling back to the defaults would show up as well as taking over the bad value.
TEST_F(EngineCommandTest, ARejectedVideoConfigLeavesTheOldOne) {
  // The quotes inside the monitor name check that escaping survives the trip into the store and
  // back.
  ASSERT_TRUE(call("capture_set_video_config", {{"config", {{"fps", 60}, {"monitor", "DP-1 \"left\""}}}}).ok);
  const Json stored = call("capture_video_config").value;
  // Each document holds one field, so that field alone causes the refusal: an unknown word, a
  // float where an integer is wanted (30.0 is refused although it equals 30), and a number where
  // text or null belongs.
  for (const Json& bad : {Json{{"resolution", "4k"}}, Json{{"fps", 30.0}}, Json{{"monitor", 1}}}) {
    const CommandAnswer answer = call("capture_set_video_config", {{"config", bad}});
    EXPECT_FALSE(answer.ok) << bad;
    EXPECT_TRUE(answer.value.get<std::string>().starts_with("invalid args `config` for command "))
        << answer.value;
    // Read again after each case, so a damaged config is reported next to the input that caused
    // it.
    EXPECT_EQ(call("capture_video_config").value, stored);
  }
  EXPECT_EQ(stored["fps"], 60);
  EXPECT_EQ(stored["monitor"], "DP-1 \"left\"");
}

// One row: what the engine's probe finds, then the five settings expected to follow from it. The
// rate control has no column because each row expects cqp.
struct Recommendation {
  // The flags are given by position as nvenc, amf, quicksync, vaapi, the order the log line in the
  // next test prints them in.
  EncoderProbe probe;
  const char* encoder;
  const char* resolution;
  int fps, quality;
  const char* speed;
};

TEST_F(EngineCommandTest, DetectionFollowsTheTableKeepsTheRestAndStoresNothing) {
  // Chosen to clash with the recommendations: cbr must turn into cqp, while the bitrate of 12000,
  // the custom height, the crop mode, the quota and the monitor must come through untouched. The
  // fields left out here, fps among them, are filled in by the save.
  const Json stored = {{"resolution", "1440p"}, {"custom_height", 900}, {"wide_mode", "crop"},
                       {"encoder", "amf"},      {"rate_control", "cbr"}, {"bitrate", 12000},
                       {"quota_gb", 7},         {"monitor", "HDMI-1"}};
  ASSERT_TRUE(call("capture_set_video_config", {{"config", stored}}).ok);
  // The expectation starts from this reading and not from `stored`, which lacks the fields the
  // save filled in.
  const Json before = call("capture_video_config").value;
  // The rows with two flags set fix the ranking: nvenc wins over amf, and amf over quicksync.
  // VA-API alone gives "auto" at the full settings. With no hardware encoder the reply drops to
  // x264 at 720p, 30 fps, quality 23 and the "speed" preset.
  const std::vector<Recommendation> table = {
      {{true, true, false, false}, "nvenc", "native", 60, 21, "balanced"},
      {{false, true, true, false}, "amf", "native", 60, 21, "balanced"},
      {{false, false, true, true}, "quicksync", "native", 60, 21, "balanced"},
      {{false, false, false, true}, "auto", "native", 60, 21, "balanced"},
      {{false, false, false, false}, "x264", "720p", 30, 23, "speed"},
  };
  for (const Recommendation& row : table) {
    engine_.probe = row.probe;
    const CommandAnswer answer = call("capture_detect_recommended");
    ASSERT_TRUE(answer.ok) << answer.value;
    // Copying the whole config first means a field that detection changes beyond the six set below
    // fails the comparison.
    Json expected = before;
    expected["encoder"] = row.encoder;
    expected["resolution"] = row.resolution;
    expected["fps"] = row.fps;
    expected["quality"] = row.quality;
    expected["encoder_speed"] = row.speed;
    expected["rate_control"] = "cqp";
    EXPECT_EQ(answer.value, expected) << row.encoder;
  }
  // Five detections later the saved config is still the same: the recommendation is only a reply,
  // and keeping it takes a separate save.
  EXPECT_EQ(call("capture_video_config").value, before);
}

TEST_F(EngineCommandTest, DetectionLogsOneLineAndPassesRefusalsOn) {
  engine_.probe = {true, false, false, false};
  ASSERT_TRUE(call("capture_detect_recommended").ok);
  // Compares the whole list of matching lines, so a second line from the same detection fails the
  // test too.
  EXPECT_EQ(log_.matching(log::Level::Info, "detected"),
            std::vector<std::string>{"capture: detected recommended settings (EncoderProbe { nvenc: true, amf: false, "
                                     "quicksync: false, vaapi: false }) → Nvenc Native 60fps CQP21"});
  for (const std::string refusal : {"a recording is in progress — stop capture before detecting settings",
                                    "a mic test is running — stop it before detecting settings"}) {
    // The engine's own words must reach the caller unchanged, with no prefix added by the command.
    engine_.script("DetectRecommended", {.error = refusal});
    EXPECT_EQ(call("capture_detect_recommended"), rejected(refusal));
  }
}

TEST_F(EngineCommandTest, TheFixedReplies) {
  EXPECT_EQ(call("capture_capabilities"),
            ok(json_parse(R"({"resolution":true,"fps":true,"rateControl":true,"encoderSpeed":true,)"
                          R"("encoderChoice":true,"wideMode":true,"monitorPick":false,"recorder":"libobs"})")
                   .value()));
  EXPECT_EQ(call("capture_list_monitors"), ok(Json::array()));
}

// The page's text can name a key twice, which its parse merges: the text is
// read again and such a document refused, at any depth, and nothing stored.
TEST_F(EngineCommandTest, AnAudioDocumentNamingAKeyTwiceIsRefused) {
  // Splices the config into the request as raw text. Passing it as a Json value, as call() does,
  // would lose the repeated key before the command saw it.
  auto send = [&](const std::string& config) {
    return qm::testing::dispatch_text_and_wait(
        table_, app_, R"({"id":7,"cmd":"capture_set_audio_config","args":{"config":)" + config + R"(},"t":"x"})");
  };
  // "desktop" is not the default mode, so a refused document that reset the settings would be
  // noticed below.
  ASSERT_EQ(send(R"({"mode":"desktop"})"), ok(nullptr));
  const auto stored = capture_setting_get(*store_, kAudioConfigKey);
  struct Case {
    std::string config, key;
  };
  // One repeat at the top level, one inside an extras entry and one inside a filter entry, since
  // each level has to be checked.
  const Case cases[] = {
      {R"({"mic":true,"mic":false})", "mic"},
      {R"({"extras":[{"label":"Voice","exe":"a.exe","exe":"b.exe"}]})", "exe"},
      {R"({"micFilters":[{"id":"gain_filter","enabled":true,"enabled":false}]})", "enabled"},
  };
  for (const Case& c : cases) {
    const CommandAnswer answer = send(c.config);
    EXPECT_FALSE(answer.ok) << c.config;
    EXPECT_NE(answer.value.get<std::string>().find("duplicate field `" + c.key + "`"), std::string::npos)
        << answer.value.dump();
    EXPECT_EQ(capture_setting_get(*store_, kAudioConfigKey), stored);
  }
  // Free keys and keys outside the document may repeat, as the stored
  // text's reader allows them.
  EXPECT_EQ(send(R"({"mode":"game","x":1,"x":2,"micFilters":[{"id":"gain_filter","settings":{"db":1,"db":2}}]})"),
            ok(nullptr));
}

// Reading is lenient and saving is strict: bad stored text turns into the defaults, while a bad
// document sent to the save command is refused.
TEST_F(EngineCommandTest, AudioSettingsReadAndSave) {
  EXPECT_EQ(call("capture_audio_config"), ok(kDefaultAudio));
  // Written straight to the store, past the command's checks. The extras entry has no exe, and
  // that one fault also discards the valid "desktop" mode: the document is not repaired field by
  // field.
  ASSERT_TRUE(capture_setting_put(*store_, kAudioConfigKey, R"({"mode":"desktop","extras":[{"label":"x"}]})"));
  EXPECT_EQ(call("capture_audio_config"), ok(kDefaultAudio));  // garbage anywhere reads as the defaults
  ASSERT_TRUE(capture_setting_put(*store_, kAudioConfigKey, "not json"));
  EXPECT_EQ(call("capture_audio_config"), ok(kDefaultAudio));

  EXPECT_EQ(call("capture_set_audio_config", {{"config", Json::object()}}), ok(nullptr));
  EXPECT_EQ(capture_setting_get(*store_, kAudioConfigKey), json_dump(kDefaultAudio));
  EXPECT_EQ(call("capture_audio_config"), ok(kDefaultAudio));

  // The filter leaves out enabled and settings, which the save fills with true and {}. The unknown
  // key x is accepted but not kept.
  const Json config = {{"micDevice", ""}, {"micFilters", {{{"id", "gain"}}}}, {"x", 1}};
  ASSERT_TRUE(call("capture_set_audio_config", {{"config", config}}).ok);
  const Json read = call("capture_audio_config").value;
  EXPECT_EQ(read["micDevice"], "");
  EXPECT_EQ(read["micFilters"], json_parse(R"([{"id":"gain","enabled":true,"settings":{}}])").value());
  EXPECT_FALSE(read.contains("x"));
  // An explicit null is a valid device and replaces the earlier value.
  ASSERT_TRUE(call("capture_set_audio_config", {{"config", {{"micDevice", nullptr}}}}).ok);
  EXPECT_EQ(call("capture_audio_config").value["micDevice"], nullptr);

  EXPECT_FALSE(call("capture_set_audio_config", {{"config", {{"mode", "both"}}}}).ok);
  EXPECT_EQ(call("capture_audio_config").value["micDevice"], nullptr);

  // The reply's text as the page reads it: nested lists, a null device.
  const Json nested = json_parse(R"({"mic":true,"extras":[{"label":"Voice","exe":"voice.exe"}],)"
                                 R"("micFilters":[{"id":"gain_filter","settings":{"db":0.5}}]})")
                          .value();
  ASSERT_TRUE(call("capture_set_audio_config", {{"config", nested}}).ok);
  // Compares text and not values, so the order of the keys and the form of 0.5 count as well.
  EXPECT_EQ(call("capture_audio_config").text,
            R"({"mode":"game","mic":true,"discord":false,"extras":[{"label":"Voice","exe":"voice.exe"}],)"
            R"("micFilters":[{"id":"gain_filter","enabled":true,"settings":{"db":0.5}}],"micDevice":null})");
}

}  // namespace
}  // namespace qm::capture::testing

// The audio settings document: what both readers accept and refuse (they
// must agree), keys given twice in stored text, and the normal form.
#include <gtest/gtest.h>

#include <string>

#include "capture/audio/audio_config.h"

namespace qm::capture {
namespace {

// Doubles as the pattern of the normal form: the six keys are written in this order even when they
// hold defaults, and a missing microphone device is written as null.
constexpr const char* kDefaultText =
    R"({"mode":"game","mic":false,"discord":false,"extras":[],"micFilters":[],"micDevice":null})";

// The stored-text message without its position, as the value reader words it.
std::string without_position(const std::string& message) { return message.substr(0, message.find(" at line ")); }

// One of two outcomes per row: with `normal` set the document must be accepted and `error` is not
// looked at, with nullptr it must be refused.
struct Case {
  const char* document;
  // The normal form when accepted, else nullptr.
  const char* normal;
  // A part of the message when refused.
  const char* error = "";
};

// Runs every document through the text reader and the value reader and demands the same outcome:
// equal settings, or the same message. A rule changed in one reader has to be changed in the other
// as well.
TEST(AudioConfigReaders, AgreeOnEveryDocument) {
  // A missing key and a null are different things. Leaving out "mic" gives false, but "mic":null
  // is refused; only micDevice takes null as its own value. List entries differ too: an empty
  // filter is filled in as id "", enabled true and settings {}, while an extra must have both
  // label and exe. A filter's "settings":null is kept as null and does not turn into {}.
  const Case cases[] = {
      {"{}", kDefaultText},
      {" \n{ }\t ", kDefaultText},
      {R"({"mode":"desktop","discord":true,"extras":[{"label":"Voice","exe":"voice.exe"}]})",
       R"({"mode":"desktop","mic":false,"discord":true,"extras":[{"label":"Voice","exe":"voice.exe"}],)"
       R"("micFilters":[],"micDevice":null})"},
      // Keys outside the six are skipped whatever their value; case counts.
      {R"({"Mode":"x","later":{"deep":[1,{"mic":null}]},"mic":true,"volume":0.5})",
       R"({"mode":"game","mic":true,"discord":false,"extras":[],"micFilters":[],"micDevice":null})"},
      {R"({"micDevice":""})",
       R"({"mode":"game","mic":false,"discord":false,"extras":[],"micFilters":[],"micDevice":""})"},
      {R"({"micDevice":null})", kDefaultText},
      {R"({"micDevice":"alsa_input.usb-Mic-00.mono-fallback"})",
       R"({"mode":"game","mic":false,"discord":false,"extras":[],"micFilters":[],)"
       R"("micDevice":"alsa_input.usb-Mic-00.mono-fallback"})"},
      {R"({"micFilters":[{}]})",
       R"({"mode":"game","mic":false,"discord":false,"extras":[],)"
       R"("micFilters":[{"id":"","enabled":true,"settings":{}}],"micDevice":null})"},
      // An id the engine does not know is kept; settings keep their key order.
      {R"({"micFilters":[{"settings":{"db":6.5,"b":[1,"x"],"a":true},"id":"reverb_filter","enabled":false},)"
       R"({"id":"gain_filter","settings":null}]})",
       R"({"mode":"game","mic":false,"discord":false,"extras":[],"micFilters":[{"id":"reverb_filter",)"
       R"("enabled":false,"settings":{"db":6.5,"b":[1,"x"],"a":true}},{"id":"gain_filter","enabled":true,)"
       R"("settings":null}],"micDevice":null})"},
      {R"({"extras":[{"label":"Voix \u00e9 \"q\"","exe":"Tool.EXE","pid":4}]})",
       R"({"mode":"game","mic":false,"discord":false,"extras":[{"label":"Voix é \"q\"","exe":"Tool.EXE"}],)"
       R"("micFilters":[],"micDevice":null})"},

      {R"({"mode":"Game"})", nullptr, "unknown variant `Game`, expected one of `game`, `desktop`"},
      {R"({"mode":null})", nullptr, "invalid type: null, expected enum AudioMode"},
      {R"({"mode":{"game":null}})", nullptr, "invalid type: map, expected enum AudioMode"},
      {R"({"mode":0})", nullptr, "invalid type: integer `0`, expected enum AudioMode"},
      {R"({"mic":null})", nullptr, "invalid type: null, expected a boolean"},
      {R"({"discord":"true"})", nullptr, "invalid type: string \"true\", expected a boolean"},
      {R"({"extras":null})", nullptr, "invalid type: null, expected a sequence"},
      {R"({"micFilters":{}})", nullptr, "invalid type: map, expected a sequence"},
      {R"({"extras":[{"label":"Voice"}],"mic":true})", nullptr, "missing field `exe`"},
      {R"({"extras":[{}]})", nullptr, "missing field `label`"},
      {R"({"extras":[{"exe":"a.exe","label":7}]})", nullptr, "invalid type: integer `7`, expected a string"},
      {R"({"extras":[["Voice","voice.exe"]]})", nullptr, "invalid type: sequence, expected struct ExtraSource"},
      {R"({"micFilters":[{"id":5}]})", nullptr, "invalid type: integer `5`, expected a string"},
      {R"({"micFilters":[{"enabled":null}]})", nullptr, "invalid type: null, expected a boolean"},
      {R"({"micFilters":["gain_filter"]})", nullptr, "invalid type: string \"gain_filter\", expected struct MicFilter"},
      {R"({"micDevice":3})", nullptr, "invalid type: integer `3`, expected a string"},
      {"[]", nullptr, "invalid type: sequence, expected struct AudioConfig"},
      {"null", nullptr, "invalid type: null, expected struct AudioConfig"},
      {R"("game")", nullptr, "invalid type: string \"game\", expected struct AudioConfig"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    auto from_text = audio_config_from_json(c.document);
    auto from_value = audio_config_from_value(Json::parse(c.document));
    // Stops before either result is read, since the branches below rely on both readers having
    // accepted or both having refused. The message shown is from the one that refused.
    ASSERT_EQ(from_text.has_value(), from_value.has_value()) << (from_text ? from_value.error() : from_text.error());
    if (c.normal) {
      ASSERT_TRUE(from_text.has_value()) << from_text.error();
      EXPECT_EQ(*from_text, *from_value);
      // Compares text as well as values, so a change in key order or in how a number is written
      // shows up.
      EXPECT_EQ(audio_config_to_json(*from_text), c.normal);
    } else {
      // A parsed value has no position in a text, so " at line ..." is cut from the text reader's
      // message before the two are compared. As they are then equal, looking for the expected part
      // in one of them is enough.
      EXPECT_EQ(without_position(from_text.error()), from_value.error());
      EXPECT_NE(from_value.error().find(c.error), std::string::npos) << from_value.error();
    }
  }
}

// Tests the text reader alone, because line, column and trailing text exist only before parsing.
TEST(AudioConfigReaders, StoredTextRefusesKeysGivenTwiceAndTrailingText) {
  // The column is that of the last character of the repeated key. In {"mic":true,"mic":false} the
  // second "mic" takes up columns 13 to 17, hence 17. Lines count from 1, and empty text is
  // reported at column 0.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"mic":true,"mic":false})", "duplicate field `mic` at line 1 column 17"},
      {R"({"extras":[{"label":"a","exe":"b","exe":"c"}]})", "duplicate field `exe` at line 1 column 39"},
      {R"({"micFilters":[{"id":"gain_filter","enabled":true,"id":"x"}]})",
       "duplicate field `id` at line 1 column 54"},
      {"{}\n{}", "trailing characters at line 2 column 1"},
      {"{\"mic\":tru}", "at line 1 column"},
      {"", "at line 1 column 0"},
  };
  for (auto [text, message] : cases) {
    auto config = audio_config_from_json(text);
    ASSERT_FALSE(config.has_value()) << text;
    // Looks for a part of the message, so the row for `tru` can leave the column and the wording
    // open.
    EXPECT_NE(config.error().find(message), std::string::npos) << config.error();
  }
}

TEST(AudioConfigWriter, RoundTripsBothWays) {
  // Chosen to cover what a round trip could lose: two extras with the same label, a filter with
  // null settings, one left entirely at its defaults, and a float next to an integer in the same
  // settings.
  AudioConfig config{
      .mode = AudioMode::Desktop,
      .mic = true,
      .discord = true,
      .extras = {{"Voice", "voicechat"}, {"Voice", "Tool.EXE"}},
      .mic_filters = {{"noise_gate_filter", false, Json::parse(R"({"open_threshold":-26.0,"close_threshold":-32})")},
                      {"gain_filter", true, nullptr},
                      {}},
      .mic_device = "alsa_input.pci-0000_00_1f.3.analog-stereo",
  };
  std::string text = audio_config_to_json(config);
  EXPECT_EQ(audio_config_from_json(text), config);
  // The same text must also give equal settings when it is parsed first and read as a value.
  EXPECT_EQ(audio_config_from_value(Json::parse(text)), config);
  EXPECT_EQ(audio_config_to_json(AudioConfig{}), kDefaultText);

  // Any accepted document, written again, is its normal form, and the normal
  // form reads back to itself.
  auto read = audio_config_from_json(R"({ "micDevice" : "", "extras" : [ {"exe":"a","label":"b","x":1} ] })");
  // Differs from the normal form in its spaces, in the order of its keys and in the unknown key
  // "x". Writing it drops "x" and puts label before exe, and reading and writing that once more
  // must change nothing.
  ASSERT_TRUE(read.has_value()) << read.error();
  std::string normal = audio_config_to_json(*read);
  EXPECT_EQ(audio_config_to_json(audio_config_from_json(normal).value()), normal);
}

// The way in for a stored setting has no error to return. No value at all, the text "null" and a
// refused document all end as the same defaults.
TEST(AudioConfigSetting, AnythingUnreadableIsTheWholeDefault) {
  EXPECT_EQ(audio_config_from_setting(std::nullopt), AudioConfig{});
  EXPECT_EQ(audio_config_from_setting("null"), AudioConfig{});
  EXPECT_EQ(audio_config_from_setting(R"({"mode":"Desktop"})"), AudioConfig{});
  // One extra without `exe` discards every other setting too.
  EXPECT_EQ(audio_config_from_setting(R"({"mic":true,"extras":[{"label":"Voice"}]})"), AudioConfig{});
  // The counterpart to the line above: with the broken extra gone, "mic" is kept and only the
  // missing keys are filled with defaults.
  EXPECT_EQ(audio_config_from_setting(R"({"mic":true})"), AudioConfig{.mic = true});
}

}  // namespace
}  // namespace qm::capture

// The clip records' stored and transmitted forms: round trips, the texts a
// reader must refuse, and the messages the editor project shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/store/editor_project.h"
#include "capture/store/event_marker.h"
#include "capture/store/export_spec.h"
#include "capture/store/score_breakdown.h"
#include "capture/store/video_config.h"

namespace qm::capture {
namespace {

// Pins the JSON forms of the records with exact texts and exact error messages, so member order
// and number format are part of what is checked. The readers answer bad input in three ways: the
// breakdown and marker readers return nothing, the reader of stored video settings returns the
// whole default, and the export and project readers return a message. Most tests walk a table of
// texts and print the text of the case that fails. breakdown_text wraps the appending writer for
// these comparisons, and spec parses its text into a Json value first, so export messages carry no
// position.
std::string breakdown_text(const ScoreBreakdown& breakdown) {
  std::string out;
  score_breakdown_to_json(breakdown, out);
  return out;
}

TEST(ScoreBreakdownFormat, RoundTripsWithAndWithoutOptionalMembers) {
  // Optional members are both set and unset here: the first factor has a detail and the second has
  // none. The texts hold quotes and characters outside ASCII, which must survive the round trip.
  ScoreBreakdown full{
      .factors = {{"kill", "Kills", "2 × solo", 300}, {"proximity", "Close together", std::nullopt, 45}},
      .base = 345,
      .multiplier = 1.45625,
      .multiplier_label = "×1.4 · mid-boss",
      .modifiers = {{"midboss", "Mid-boss fight", "near \"the\" pit", 1.4}},
      .total = 502,
  };
  // The multiplier needs all its digits: cut to 5.2 it would read back as a different double and
  // the comparison would fail.
  ScoreBreakdown bare{.factors = {{"kill", "Kills", std::nullopt, -12}},
                      .base = -12,
                      .multiplier = 5.200000000000001,
                      .modifiers = {{"urn", "Urn", std::nullopt, 2.0}},
                      .total = 0};
  for (const ScoreBreakdown& breakdown : {full, bare, ScoreBreakdown{}}) {
    std::string text = breakdown_text(breakdown);
    EXPECT_EQ(score_breakdown_parse(text), breakdown) << text;
  }
  // An empty list is still written, a whole double keeps its ".0", and an absent multiplier_label
  // leaves no key behind.
  EXPECT_EQ(breakdown_text(ScoreBreakdown{}), R"({"factors":[],"base":0,"multiplier":1.0,"modifiers":[],"total":0})");
  EXPECT_EQ(breakdown_text(bare),
            R"({"factors":[{"key":"kill","label":"Kills","points":-12}],"base":-12,"multiplier":5.200000000000001,)"
            R"("modifiers":[{"key":"urn","label":"Urn","factor":2.0}],"total":0})");
  EXPECT_EQ(breakdown_text(full),
            R"({"factors":[{"key":"kill","label":"Kills","detail":"2 × solo","points":300},)"
            R"({"key":"proximity","label":"Close together","points":45}],"base":345,"multiplier":1.45625,)"
            R"("multiplier_label":"×1.4 · mid-boss","modifiers":[{"key":"midboss","label":"Mid-boss fight",)"
            R"("detail":"near \"the\" pit","factor":1.4}],"total":502})");

  // The writer appends, so text already in the string has to stay in front.
  std::string appended = "x";
  score_breakdown_to_json(ScoreBreakdown{}, appended);
  EXPECT_TRUE(appended.starts_with("x{\"factors\""));
}

TEST(ScoreBreakdownFormat, ReadsWhatTheRulesAllow) {
  // Members may come in any order, and unknown ones such as "version" and "weight" are skipped
  // with whatever they nest. A null optional member counts as absent, the integer 2 is accepted
  // for a double, and the missing "modifiers" becomes an empty list.
  auto lenient = score_breakdown_parse(
      R"({"total":7,"version":{"future":[1,{"x":null}]},"multiplier":2,"base":7,"multiplier_label":null,)"
      R"("factors":[{"points":7,"label":"L","key":"k","detail":null,"weight":0.5}]})");
  ASSERT_TRUE(lenient.has_value());
  EXPECT_EQ(lenient->multiplier, 2.0);
  EXPECT_EQ(lenient->multiplier_label, std::nullopt);
  EXPECT_TRUE(lenient->modifiers.empty());
  EXPECT_EQ(lenient->factors, (std::vector<ScoreFactor>{{"k", "L", std::nullopt, 7}}));
}

TEST(ScoreBreakdownFormat, AnyFaultMakesItAbsent) {
  // Points must be written as an integer, so 12.0 and 1e1 are refused although both are whole
  // numbers. The other faults are a missing total, a repeated key at either level, text after the
  // object, null or a string for a required number, and a total one above the largest signed
  // 64-bit value. An array in place of an object is refused too, for a factor as for the whole
  // breakdown, while the video settings reader accepts one.
  const char* absent[] = {
      R"({"factors":[{"key":"k","label":"L","points":12.0}],"base":0,"multiplier":1.0,"total":0})",
      R"({"factors":[{"key":"k","label":"L","points":1e1}],"base":0,"multiplier":1.0,"total":0})",
      R"({"factors":[],"base":0,"multiplier":1.0,"modifiers":[]})",
      R"({"factors":[],"base":0,"base":0,"multiplier":1.0,"total":0})",
      R"({"factors":[{"key":"k","key":"k","label":"L","points":1}],"base":0,"multiplier":1.0,"total":0})",
      R"({"factors":[],"base":0,"multiplier":1.0,"total":0} x)",
      R"({"factors":[],"base":0,"multiplier":1.0,"total":0}{})",
      R"({"factors":[],"base":0,"multiplier":null,"total":0})",
      R"({"factors":[],"base":"0","multiplier":1.0,"total":0})",
      R"({"factors":[],"base":0,"multiplier":1.0,"total":9223372036854775808})",
      R"({"factors":[["k","L",null,1]],"base":0,"multiplier":1.0,"total":0})",
      R"([[],0,1.0,null,[],0])",
      "",
      "not json",
      "null",
  };
  for (const char* text : absent) EXPECT_EQ(score_breakdown_parse(text), std::nullopt) << text;
}

TEST(EventMarkerFormat, WritesIntoAnArrayAndReadsObjectsOnly) {
  std::string array = "[";
  // The caller supplies the brackets and the writer the comma: none after "[", one before the
  // second marker.
  clip_event_marker_write(array, {"kill", 4.5});
  clip_event_marker_write(array, {"death", 12.0});
  array += "]";
  EXPECT_EQ(array, R"([{"type":"kill","timestamp":4.5},{"type":"death","timestamp":12.0}])");
  EXPECT_EQ(clip_event_markers_parse(array), (std::vector<ClipEventMarker>{{"kill", 4.5}, {"death", 12.0}}));

  // The integer 3 reads as 3.0 and the unknown "slot" is skipped.
  EXPECT_EQ(clip_event_markers_parse(R"([{"timestamp":3,"type":"ult","slot":2}])"),
            (std::vector<ClipEventMarker>{{"ult", 3.0}}));
  // An empty list is a value of its own and must not be confused with the absent result below.
  EXPECT_EQ(clip_event_markers_parse("[]"), std::vector<ClipEventMarker>{});
  // One bad marker loses the whole list: in the first text the kill is complete, but the death has
  // no timestamp.
  const char* absent[] = {
      R"([{"type":"kill","timestamp":1},{"type":"death"}])",
      R"([["kill",4.5]])",
      R"([{"type":"kill","type":"ult","timestamp":1}])",
      R"([{"type":"kill","timestamp":"1"}])",
      R"({"type":"kill","timestamp":1})",
      R"([{"type":"kill","timestamp":1}],)",
      "",
  };
  for (const char* text : absent) EXPECT_EQ(clip_event_markers_parse(text), std::nullopt) << text;
}

TEST(VideoConfigFormat, DefaultAndRoundTrip) {
  // Unlike the breakdown, this writer keeps the key of an absent member and gives it null.
  EXPECT_EQ(video_config_to_json(VideoConfig{}),
            R"({"resolution":"1080p","custom_height":null,"wide_mode":"scale","fps":30,"encoder":"auto",)"
            R"("rate_control":"cqp","quality":21,"encoder_speed":"balanced","bitrate":null,"quota_gb":20,)"
            R"("monitor":null})");
  // Edge values throughout: fps is the largest unsigned 32-bit number, and the zeros in
  // custom_height and bitrate must stay distinct from null. The monitor name mixes quotes,
  // backslashes, a tab and characters outside ASCII; the writer escapes the first three and leaves
  // the last as they are.
  VideoConfig custom{.resolution = VideoResolution::Custom,
                     .custom_height = 0,
                     .wide_mode = WideMode::Crop,
                     .fps = 4294967295u,
                     .encoder = VideoEncoderChoice::Quicksync,
                     .rate_control = RateControl::Cbr,
                     .quality = 0,
                     .encoder_speed = EncoderSpeed::Quality,
                     .bitrate = 0,
                     .quota_gb = 1,
                     .monitor = "Dell \"U2720Q\" \\\\.\\DISPLAY1 écran ☃\t"};
  std::string text = video_config_to_json(custom);
  EXPECT_EQ(text,
            R"({"resolution":"custom","custom_height":0,"wide_mode":"crop","fps":4294967295,"encoder":"quicksync",)"
            R"("rate_control":"cbr","quality":0,"encoder_speed":"quality","bitrate":0,"quota_gb":1,)"
            R"("monitor":"Dell \"U2720Q\" \\\\.\\DISPLAY1 écran ☃\t"})");
  // The first reader can return an error and the second always gives a config; for good text both
  // must agree.
  EXPECT_EQ(video_config_from_json(text), custom);
  EXPECT_EQ(video_config_from_setting(text), custom);
}

TEST(VideoConfigFormat, StoredTextThatDoesNotDecodeIsTheWholeDefault) {
  // Nearly every object here carries a valid quality of 5. The default is 21, so a reader that
  // kept the good members and replaced only the bad one would fail the comparison. Variant names
  // are matched by exact case, 4294967296 is one above the u32 range, and null suits the optional
  // bitrate but not quota_gb. The long array has twelve entries for eleven members.
  const char* defaulted[] = {
      R"({"quality":5,"fps":"30"})",
      R"({"quality":5,"fps":30.0})",
      R"({"quality":5,"fps":-1})",
      R"({"quality":5,"fps":4294967296})",
      R"({"quality":5,"resolution":"1080P"})",
      R"({"quality":5,"encoder":"Nvenc"})",
      R"({"quality":5,"resolution":"4k"})",
      R"({"quality":5,"monitor":5})",
      R"({"quality":5,"fps":60,"fps":60})",
      R"({"quality":5}x)",
      R"({"quality":5,"bitrate":null,"quota_gb":null})",
      R"([ "720p", null, "crop", 60, "auto", "cqp", 21, "balanced", null, 20, null, "extra" ])",
      "null",
      "\"1080p\"",
      "not json",
      "",
  };
  for (const char* text : defaulted) EXPECT_EQ(video_config_from_setting(text), VideoConfig{}) << text;
  EXPECT_EQ(video_config_from_setting(std::nullopt), VideoConfig{});
}

TEST(VideoConfigFormat, ReadsPartialObjectsArraysAndMemberObjects) {
  // An array fills the members in their written order and may stop early: four entries set
  // resolution, custom_height, wide_mode and fps, and the rest keep their defaults. A variant may
  // also be an object with its name as the key and null as the value. "Fps" differs from "fps" by
  // case, so it is an unknown member, neither a duplicate nor an override.
  const std::pair<const char*, VideoConfig> cases[] = {
      {"{}", VideoConfig{}},
      {R"({"fps":60})", VideoConfig{.fps = 60}},
      {R"({"fps":60,"later":{"nested":[1,{"x":[]}]},"Fps":1})", VideoConfig{.fps = 60}},
      {R"({"custom_height":null,"bitrate":null,"monitor":null})", VideoConfig{}},
      {R"({"custom_height":0,"bitrate":0})", VideoConfig{.custom_height = 0, .bitrate = 0}},
      {R"(["720p",null,"crop",60])",
       VideoConfig{.resolution = VideoResolution::P720, .wide_mode = WideMode::Crop, .fps = 60}},
      {R"({"resolution":{"native":null},"encoder":"x264"})",
       VideoConfig{.resolution = VideoResolution::Native, .encoder = VideoEncoderChoice::X264}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(video_config_from_setting(text), expected) << text;

  // A parsed Json value has no source position to report, so this message ends with the list of
  // variants.
  EXPECT_EQ(video_config_from_json(Json::parse(R"({"encoder":"NVENC"})")).error(),
            "unknown variant `NVENC`, expected one of `auto`, `nvenc`, `amf`, `quicksync`, `x264`");
  // From text the position is added. Column 11 is the closing quote of "30", the last character of
  // the value at fault.
  EXPECT_EQ(video_config_from_json(std::string(R"({"fps":"30"})")).error(),
            "invalid type: string \"30\", expected u32 at line 1 column 11");
}

Result<ExportSpec> spec(const char* text) { return export_spec_from_json(Json::parse(text)); }

TEST(ExportSpecFormat, ReadsTheArgument) {
  // Objects and positional arrays may be mixed at every level, as in the two segments and the two
  // tracks. The first segment ends before it starts and is read as given, so the reader does not
  // check ranges. What is left out gets a default: the Hardware encoder, a gain of 1.0 and an
  // unmuted track.
  auto full = spec(R"({"clips":[{"filePath":"C:\\clips\\a.mp4","segments":[{"start":2,"end":1.5},[0,3]]}],
                       "filename":"reel","optimise":{"level":{"smallest":null}},"output_height":720,
                       "audio":{"layout":"separate","tracks":[{"label":"Game"},["Mic",0.5,true]]}})");
  ASSERT_TRUE(full.has_value()) << full.error();
  EXPECT_EQ(*full, (ExportSpec{.clips = {{"C:\\clips\\a.mp4", {{2.0, 1.5}, {0.0, 3.0}}}},
                               .filename = "reel",
                               .optimise = OptimiseSpec{OptimiseLevel::Smallest, OptimiseEncoder::Hardware},
                               .output_height = 720,
                               .audio = AudioSpec{AudioLayout::Separate, {{"Game", 1.0, false}, {"Mic", 0.5, true}}}}));

  // "outputHeight" and "Audio" are unknown spellings and are skipped, so that spec has neither a
  // height nor audio. A null audio stays absent, while an empty object gives an AudioSpec with its
  // defaults. The positional form may stop after the two required members, and a height of 0 is
  // kept as 0, not taken as absent.
  const std::pair<const char*, ExportSpec> cases[] = {
      {R"({"clips":[],"filename":"a","outputHeight":720,"Audio":{}})", ExportSpec{.filename = "a"}},
      {R"({"clips":[],"filename":"a","output_height":null,"optimise":null,"audio":null})", ExportSpec{.filename = "a"}},
      {R"({"clips":[],"filename":"a","optimise":{"level":"small"},"audio":{}})",
       ExportSpec{.filename = "a", .optimise = OptimiseSpec{}, .audio = AudioSpec{}}},
      {R"([[["/a.mp4",[[0,5]]]],"b"])", ExportSpec{.clips = {{"/a.mp4", {{0.0, 5.0}}}}, .filename = "b"}},
      {R"([[],"c",["small","x264"],0])",
       ExportSpec{.filename = "c", .optimise = OptimiseSpec{OptimiseLevel::Small, OptimiseEncoder::X264}, .output_height = 0}},
      {R"({"clips":[],"filename":"a","output_height":4294967295})",
       ExportSpec{.filename = "a", .output_height = 4294967295u}},
  };
  for (const auto& [text, expected] : cases) {
    auto read = spec(text);
    ASSERT_TRUE(read.has_value()) << text << ": " << read.error();
    EXPECT_EQ(*read, expected) << text;
  }
}

TEST(ExportSpecFormat, RefusesWithTheReadersMessage) {
  // A number of the wrong kind and one out of range get different words: 720.0 is an invalid type,
  // -720 an invalid value. A misspelt "file_path" is skipped as unknown, so the message names the
  // missing "filePath" instead. Arrays fail by their length when they are too short for the
  // required members or longer than the struct.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"clips":[],"filename":"a","output_height":720.0})", "invalid type: floating point `720.0`, expected u32"},
      {R"({"clips":[],"filename":"a","output_height":-720})", "invalid value: integer `-720`, expected u32"},
      {R"({"clips":[],"filename":"a","optimise":{}})", "missing field `level`"},
      {R"({"clips":[],"filename":"a","optimise":{"level":"Small"}})",
       "unknown variant `Small`, expected one of `small`, `smallest`"},
      {R"({"clips":[],"filename":"a","audio":{"layout":"mix","tracks":null}})",
       "invalid type: null, expected a sequence"},
      {R"({"clips":[{"file_path":"a","segments":[]}],"filename":"a"})", "missing field `filePath`"},
      {R"({"clips":[],"filename":"a","audio":{"tracks":[{"label":"x","muted":1}]}})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"clips":[{"filePath":"a","segments":[{"start":"0","end":1}]}],"filename":"a"})",
       "invalid type: string \"0\", expected f64"},
      {R"({"clips":[]})", "missing field `filename`"},
      {R"([[]])", "invalid length 1, expected struct ExportSpec with 5 elements"},
      {R"([[],"a",null,null,null,1])", "invalid length 6, expected struct ExportSpec with 5 elements"},
      {R"({"clips":[{"filePath":"a","segments":[[1]]}],"filename":"a"})",
       "invalid length 1, expected struct Segment with 2 elements"},
      {R"("reel")", "invalid type: string \"reel\", expected struct ExportSpec"},
  };
  for (auto [text, message] : cases) {
    auto read = spec(text);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error(), message) << text;
  }
}

TEST(EditorProjectFormat, NormalisesWhatItReads) {
  // Writing fills in defaults and drops what the project does not know, such as "note", "pinned"
  // and "master". A null mixer is no mixer, but an empty array is a mixer without tracks and is
  // written as one. The clip [9] has no segments entry and gets an empty list. Integer times come
  // out as doubles, 3 as 3.0.
  const std::pair<const char*, const char*> cases[] = {
      {"{}", R"({"clips":[]})"},
      {R"({"mixer":null})", R"({"clips":[]})"},
      {R"({"mixer":{"tracks":[{"label":"Mic"}]}})",
       R"({"clips":[],"mixer":{"tracks":[{"label":"Mic","gain":1.0,"muted":false}]}})"},
      {R"({"clips":[{"clipId":-7,"segments":[{"start":3,"end":1,"note":"x"}],"pinned":true}],"v":2,
           "mixer":{"tracks":[["Game",0.25,true]],"master":1}})",
       R"({"clips":[{"clipId":-7,"segments":[{"start":3.0,"end":1.0}]}],)"
       R"("mixer":{"tracks":[{"label":"Game","gain":0.25,"muted":true}]}})"},
      {R"({"clips":[[9,[[0.5,1e16]]],[9]],"mixer":[]})",
       R"({"clips":[{"clipId":9,"segments":[{"start":0.5,"end":1e16}]},{"clipId":9,"segments":[]}],"mixer":{"tracks":[]}})"},
  };
  for (auto [text, written] : cases) {
    // Three readings must agree: the text, the same text parsed to Json first, and the normalised
    // text. The last shows that saving and loading again changes nothing more.
    auto from_text = editor_project_from_json(std::string_view(text));
    ASSERT_TRUE(from_text.has_value()) << text << ": " << from_text.error();
    EXPECT_EQ(editor_project_to_json(*from_text), written);
    EXPECT_EQ(editor_project_from_json(Json::parse(text)), *from_text) << text;
    EXPECT_EQ(editor_project_from_json(std::string_view(written)), *from_text) << written;
  }
}

// The messages the load shows: stored text adds where it went wrong; the
// same document as a command argument says the same without a position.
TEST(EditorProjectFormat, MessagesNameTheFaultAndItsPlace) {
  struct Case {
    const char* text;
    const char* message;
    const char* position;
  };
  const Case cases[] = {
      {R"({"clips":[{"segments":[]}]})", "missing field `clipId`", " at line 1 column 25"},
      {R"({"clips":[{"clipId":"3"}]})", "invalid type: string \"3\", expected i64", " at line 1 column 23"},
      {R"({"clips":[{"clipId":1.0}]})", "invalid type: floating point `1.0`, expected i64", " at line 1 column 23"},
      {R"({"clips":[{"clipId":9223372036854775808}]})",
       "invalid value: integer `9223372036854775808`, expected i64", " at line 1 column 39"},
      {R"({"clips":[{"clipId":1,"segments":[[3]]}]})",
       "invalid length 1, expected struct EditorSegment with 2 elements", " at line 1 column 37"},
      {R"({"clips":[{"clipId":1,"segments":[{"start":3}]}]})", "missing field `end`", " at line 1 column 45"},
      {R"({"clips":[[]]})", "invalid length 0, expected struct EditorReelClip with 2 elements", " at line 1 column 12"},
      {R"({"mixer":{"tracks":[[]]}})", "invalid length 0, expected struct MixerTrack with 3 elements",
       " at line 1 column 22"},
      {R"({"mixer":{"tracks":[["a",1,false,0]]}})", "invalid length 4, expected struct MixerTrack with 3 elements",
       " at line 1 column 35"},
      {R"({"mixer":{"tracks":[{"gain":1}]}})", "missing field `label`", " at line 1 column 30"},
      {R"({"mixer":{"tracks":[{"label":"a","muted":0}]}})", "invalid type: integer `0`, expected a boolean",
       " at line 1 column 42"},
      {R"({"clips":null})", "invalid type: null, expected a sequence", " at line 1 column 13"},
      {R"({"mixer":{"tracks":{}}})", "invalid type: map, expected a sequence", " at line 1 column 20"},
      {R"({"mixer":7})", "invalid type: integer `7`, expected struct MixerState", " at line 1 column 10"},
      {"\"project\"", "invalid type: string \"project\", expected struct EditorProject", " at line 1 column 9"},
      {"{\"clips\":[\n  {\"clipId\":1,\n   \"segments\":[{\"start\":true,\"end\":1}]}]}",
       "invalid type: boolean `true`, expected f64", " at line 3 column 28"},
  };
  for (const Case& c : cases) {
    // Both routes must fail with the same words; only the stored text adds the position.
    auto stored = editor_project_from_json(std::string_view(c.text));
    ASSERT_FALSE(stored.has_value()) << c.text;
    EXPECT_EQ(stored.error(), std::string(c.message) + c.position) << c.text;
    auto argument = editor_project_from_json(Json::parse(c.text));
    ASSERT_FALSE(argument.has_value()) << c.text;
    EXPECT_EQ(argument.error(), c.message) << c.text;
  }

  // A duplicate is reported at the end of the second name, before its value is read: that closing
  // quote is character 19.
  EXPECT_EQ(editor_project_from_json(std::string_view(R"({"clips":[],"clips":[]})")).error(),
            "duplicate field `clips` at line 1 column 19");
  EXPECT_EQ(editor_project_from_json(std::string_view(R"({"clips":[{"clipId":1,"clipId":2}]})")).error(),
            "duplicate field `clipId` at line 1 column 30");
  // Column 14 is the "[" itself; the space before it is allowed.
  EXPECT_EQ(editor_project_from_json(std::string_view(R"({"clips":[]} [])")).error(),
            "trailing characters at line 1 column 14");
  // The text breaks off inside a name after 27 characters. Only the start and the end of the
  // message are checked, which leaves the wording between them free.
  std::string truncated = editor_project_from_json(std::string_view(R"({"clips":[{"clipId":1,"segm)")).error();
  EXPECT_TRUE(truncated.starts_with("syntax error") && truncated.ends_with(" at line 1 column 27")) << truncated;
}

}  // namespace
}  // namespace qm::capture

// The export's argument list and filter graph as whole strings, and the
// summary of its sources over a real clips.db.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "capture/clip_store_fixture.h"
#include "capture/export/export_graph.h"

namespace qm::capture {
namespace {

using Args = std::vector<std::string>;
using Labels = std::vector<std::vector<std::string>>;

// video(), tail() and titles() below spell out the same size, rate, encoder arguments and audio
// bitrate as literals, so a change here has to be repeated in them or the whole-string comparisons
// fail.
const ExportEncode kEncode{1920, 1080, 60, "libx264", {"-preset", "veryfast", "-crf", "20"}, false, "192k"};

// Builds the expected picture chain of one segment. Start and end are strings, so the printed form
// of the numbers is tested too, and they count from the point the input was sought to: 10–15 in an
// input sought to 9 is "1" to "6". n numbers segments across the whole export, not within an
// input. concat needs inputs of equal size that start at zero, hence the scaling, padding and
// setpts.
std::string video(int input, std::string_view start, std::string_view end, int n) {
  return fmt::format(
      "[{}:v:0]trim=start={}:end={},setpts=PTS-STARTPTS,scale=1920:1080:force_original_aspect_ratio=decrease,"
      "pad=1920:1080:(ow-iw)/2:(oh-ih)/2,setsar=1,fps=60,format=yuv420p[v{}]",
      input, start, end, n);
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ";") + part;
  return out;
}

// A twice (10–15 and 2–4, later 20–25) around B (0–6).
ExportSpec worked_example(std::optional<AudioSpec> audio) {
  ExportSpec spec;
  // The spans of the first clip are out of time order on purpose. The expected graph cuts 2–4
  // before 10–15, so spans are sorted within a clip, while the clips keep their order: A's 20–25
  // still comes after B.
  spec.clips = {{"/clips/A.mp4", {{10, 15}, {2, 4}}}, {"/clips/B.mp4", {{0, 6}}}, {"/clips/A.mp4", {{20, 25}}}};
  spec.filename = "reel";
  spec.audio = std::move(audio);
  return spec;
}

// One list per distinct file in order of first use, so the second A entry adds none. A label's
// position is its audio stream index in the file: Microphone is stream 2 of A, and Audio is stream
// 0 of B.
const Labels kExampleLabels = {{"Mix", "Desktop Audio", "Microphone"}, {"Audio"}};

// Everything that follows the mapping of [outv]. An empty audio list leaves the audio codec
// arguments out altogether, as a silent export needs.
Args tail(const Args& maps, const Args& audio) {
  Args out;
  for (const std::string& map : maps) out.insert(out.end(), {"-map", map});
  out.insert(out.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "20"});
  out.insert(out.end(), audio.begin(), audio.end());
  // The output name is reserved by creating an empty file (see export_output_reserve), so ffmpeg
  // must be allowed to overwrite it with -y. The file: prefix keeps a colon in a path from being
  // read as a protocol.
  out.insert(out.end(), {"-movflags", "+faststart", "-y", "file:/out/reel.mp4"});
  return out;
}

// The index counts the output's audio streams, not a source's, so names must come in the order of
// the -map arguments given to tail().
Args titles(const std::vector<std::string>& names) {
  Args out = {"-c:a", "aac", "-b:a", "192k"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string stream = fmt::format("-metadata:s:a:{}", i);
    out.insert(out.end(), {stream, "title=" + names[i], stream, "handler_name=" + names[i]});
  }
  return out;
}

// Each span comes from an input sought to a whole second before it, read
// to half a second past it: A's first two spans lie too far apart to share.
const Args kExampleInputs = {"-ss", "1", "-t", "3.5", "-i", "file:/clips/A.mp4", "-ss", "9", "-t", "6.5", "-i",
                             "file:/clips/A.mp4", "-t", "6.5", "-i", "file:/clips/B.mp4", "-ss", "19", "-t", "6.5",
                             "-i", "file:/clips/A.mp4"};

// The silence source goes after the real inputs, so its index equals their number: 4 in the worked
// example, 2 where A and B are opened once each. quiet() must be given that same index.
Args head(const Args& inputs, bool silence, const std::string& graph) {
  Args out = inputs;
  if (silence) out.insert(out.end(), {"-f", "lavfi", "-i", "anullsrc=channel_layout=stereo:sample_rate=48000"});
  out.insert(out.end(), {"-filter_complex", graph, "-map", "[outv]"});
  return out;
}

Args concat(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The label reads a<segment>_<track>. The stream is the index in the source file and may differ
// from the track: B's stream 0 feeds track 2 in the worked example. async=1 makes aresample fill
// gaps in the recorded sound, so that it stays in step with the picture.
std::string atrim(int input, int stream, std::string_view start, std::string_view end, std::string_view label) {
  return fmt::format("[{}:a:{}]atrim=start={}:end={},asetpts=PTS-STARTPTS,aresample=async=1[{}]", input, stream, start,
                     end, label);
}
// Stands in for a track the source lacks, since concat wants the same number of audio pads from
// each segment. The default index fits tests with two real inputs.
std::string quiet(std::string_view length, std::string_view label, int silence_input = 2) {
  return fmt::format("[{}:a]atrim=0:{},asetpts=PTS-STARTPTS[{}]", silence_input, length, label);
}

// The filter graph of an argument list.
std::string graph_of(const Args& args) {
  // Gives an empty string when the flag is absent or has nothing after it, so a caller that
  // searches the graph should check for that first.
  auto at = std::find(args.begin(), args.end(), "-filter_complex");
  return at != args.end() && at + 1 != args.end() ? at[1] : std::string();
}

// The segment chains of the three-track plan of the worked example.
std::vector<std::string> example_segments() {
  // The tracks are Desktop Audio, Microphone and Audio; the recorded Mix is left out because the
  // graph mixes anew. A therefore supplies streams 1 and 2 and takes silence for track 2, while B
  // takes silence for tracks 0 and 1. Silence lasts as long as its segment, for example 5 for
  // 10–15.
  return {video(0, "1", "3", 0),      atrim(0, 1, "1", "3", "a0_0"), atrim(0, 2, "1", "3", "a0_1"),
          quiet("2", "a0_2", 4),      video(1, "1", "6", 1),         atrim(1, 1, "1", "6", "a1_0"),
          atrim(1, 2, "1", "6", "a1_1"), quiet("5", "a1_2", 4),      video(2, "0", "6", 2),
          quiet("6", "a2_0", 4),      quiet("6", "a2_1", 4),         atrim(2, 0, "0", "6", "a2_2"),
          video(3, "1", "6", 3),      atrim(3, 1, "1", "6", "a3_0"), atrim(3, 2, "1", "6", "a3_1"),
          quiet("5", "a3_2", 4)};
}
// concat reads its pads segment by segment, picture first and then the sound tracks in order. Four
// segments of one picture and three tracks make 16 pads; any other order would join the wrong
// streams.
const std::string kExampleJoin =
    "[v0][a0_0][a0_1][a0_2][v1][a1_0][a1_1][a1_2][v2][a2_0][a2_1][a2_2][v3][a3_0][a3_1][a3_2]"
    "concat=n=4:v=1:a=3[outv][outa0][outa1][outa2]";

// A Separate export carries a fresh mix followed by each track on its own. A filter pad can be
// consumed only once, so each track is split in two. The microphone's level is applied before its
// split and so reaches both the mix and its stem. Tracks the spec does not list pass at full level
// without a volume filter.
TEST(ExportArgs, WorkedExampleSeparateLayout) {
  AudioSpec audio{AudioLayout::Separate, {{"Microphone", 0.5, false}}};
  auto graph = example_segments();
  graph.insert(graph.end(), {kExampleJoin, "[outa1]volume=0.5000[lvl1]", "[outa0]asplit=2[mix0][stem0]",
                             "[lvl1]asplit=2[mix1][stem1]", "[outa2]asplit=2[mix2][stem2]",
                             "[mix0][mix1][mix2]amix=inputs=3:normalize=0:dropout_transition=0[outmix]"});
  const Args expected = concat(head(kExampleInputs, true, join(graph)), tail({"[outmix]", "[stem0]", "[stem1]", "[stem2]"},
                                                             titles({"Mix", "Desktop Audio", "Microphone", "Audio"})));
  EXPECT_EQ(export_ffmpeg_args_from_labels(worked_example(audio), kExampleLabels, kEncode, "/out/reel.mp4"), expected);
}

// Mix needs no stems, so the tracks go to amix without asplit. One changed level is enough to rule
// out the recorded mix, because that already holds the microphone at its old level.
TEST(ExportArgs, WorkedExampleMixLayoutAndItsCollapse) {
  AudioSpec audio{AudioLayout::Mix, {{"Microphone", 0.5, false}}};
  auto graph = example_segments();
  graph.insert(graph.end(), {kExampleJoin, "[outa1]volume=0.5000[lvl1]",
                             "[outa0][lvl1][outa2]amix=inputs=3:normalize=0:dropout_transition=0[outmix]"});
  EXPECT_EQ(export_ffmpeg_args_from_labels(worked_example(audio), kExampleLabels, kEncode, "/out/reel.mp4"),
            concat(head(kExampleInputs, true, join(graph)), tail({"[outmix]"}, titles({"Mix"}))));

  // No level and nothing muted: the recordings' own pre-mixed streams serve.
  const std::vector<std::string> collapsed = {
      video(0, "1", "3", 0),   atrim(0, 0, "1", "3", "a0_0"),   video(1, "1", "6", 1),  atrim(1, 0, "1", "6", "a1_0"),
      video(2, "0", "6", 2),   atrim(2, 0, "0", "6", "a2_0"),   video(3, "1", "6", 3),  atrim(3, 0, "1", "6", "a3_0"),
      "[v0][a0_0][v1][a1_0][v2][a2_0][v3][a3_0]concat=n=4:v=1:a=1[outv][outa0]"};
  // The collapse takes stream 0 of each input, which both files have, so the silence input
  // disappears as well.
  EXPECT_EQ(export_ffmpeg_args_from_labels(worked_example(AudioSpec{}), kExampleLabels, kEncode, "/out/reel.mp4"),
            concat(head(kExampleInputs, false, join(collapsed)), tail({"[outa0]"}, titles({"Mix"}))));
}

// A muted track and one at gain 0 are treated alike and dropped before the graph is built. What
// remains decides the shape: with nothing left concat has a=0, and a single track is mapped
// directly, with no amix and no stem beside it.
TEST(ExportArgs, MutedSilentAndUnamplifiedTracks) {
  ExportSpec spec;
  spec.clips = {{"/clips/A.mp4", {{10.1, 15.3}}}, {"/clips/B.mp4", {{1, 3}}}};
  spec.filename = "reel";
  const Labels labels = {{"Mix", "Game", "Voice"}, {"Audio"}};
  // Everything muted or at gain 0: no audio at all.
  spec.audio = AudioSpec{AudioLayout::Separate, {{"Game", 1, true}, {"Voice", 0, false}, {"Audio", 1, true}}};
  // A from 10 s on: its span is 0.1-5.3 there.
  const Args inputs = {"-ss", "10", "-t", "5.8", "-i", "file:/clips/A.mp4", "-t", "3.5", "-i", "file:/clips/B.mp4"};
  // Seeking goes to the last whole second strictly before the start: 10.1 seeks to 10, but B's
  // start of 1 gives 0 and so no -ss. A is read for 15.3 + 0.5 - 10 = 5.8 seconds. With no audio,
  // neither maps nor codec arguments follow the picture.
  EXPECT_EQ(export_ffmpeg_args_from_labels(spec, labels, kEncode, "/out/reel.mp4"),
            concat(head(inputs, false, join({video(0, "0.1", "5.3", 0), video(1, "1", "3", 1),
                                             "[v0][v1]concat=n=2:v=1:a=0[outv]"})),
                   tail({}, {})));

  // One kept track at gain 1.5 (never amplified), silent where B lacks it,
  // for exactly the double difference of the span.
  spec.audio = AudioSpec{AudioLayout::Separate, {{"Game", 1.5, false}, {"Voice", 1, true}, {"Audio", 1, true}}};
  const std::vector<std::string> graph = {
      video(0, "0.1", "5.3", 0), atrim(0, 1, "0.1", "5.3", "a0_0"), video(1, "1", "3", 1),
      quiet("2", "a1_0"), "[v0][a0_0][v1][a1_0]concat=n=2:v=1:a=1[outv][outa0]"};
  EXPECT_EQ(export_ffmpeg_args_from_labels(spec, labels, kEncode, "/out/reel.mp4"),
            concat(head(inputs, true, join(graph)), tail({"[outa0]"}, titles({"Game"}))));
  const Labels voice_only_in_b = {{"Game"}, {"Mix", "Game", "Voice"}};
  spec.audio = AudioSpec{AudioLayout::Separate, {{"Game", 1, true}}};
  // Game is muted, so only Voice is left and A has none. Its silence lasts 15.3 - 10.1 as doubles,
  // printed in full as 5.200000000000001; taking 5.3 - 0.1 from the sought times would print 5.2
  // and fail here.
  const std::string sought_graph = graph_of(export_ffmpeg_args_from_labels(spec, voice_only_in_b, kEncode, "/out/reel.mp4"));
  EXPECT_NE(sought_graph.find("[2:a]atrim=0:5.200000000000001,asetpts=PTS-STARTPTS[a0_0]"), std::string::npos)
      << sought_graph;
}

// With spec.audio unset, labels are not matched by name: stream i of each file joins stream i of
// the next, and a file with fewer streams is filled up with silence. The outputs carry no titles,
// as one joined stream may hold differently named tracks, here Mix followed by Audio.
TEST(ExportArgs, RawModeJoinsStreamByIndexWithoutTitles) {
  ExportSpec spec;
  spec.clips = {{"/clips/A.mp4", {{0, 2}}}, {"/clips/B.mp4", {{0, 2}}}};
  spec.filename = "reel";
  const Labels labels = {{"Mix", "Game"}, {"Audio"}};
  const std::vector<std::string> graph = {
      video(0, "0", "2", 0), atrim(0, 0, "0", "2", "a0_0"), atrim(0, 1, "0", "2", "a0_1"),
      video(1, "0", "2", 1), atrim(1, 0, "0", "2", "a1_0"), quiet("2", "a1_1"),
      "[v0][a0_0][a0_1][v1][a1_0][a1_1]concat=n=2:v=1:a=2[outv][outa0][outa1]"};
  const Args inputs = {"-t", "2.5", "-i", "file:/clips/A.mp4", "-t", "2.5", "-i", "file:/clips/B.mp4"};
  EXPECT_EQ(export_ffmpeg_args_from_labels(spec, labels, kEncode, "/out/reel.mp4"),
            concat(head(inputs, true, join(graph)), tail({"[outa0]", "[outa1]"}, {"-c:a", "aac", "-b:a", "192k"})));

  // A source without any audio stream takes silence instead of naming one.
  ExportEncode mixed_down = kEncode;
  // Mixing down keeps only stream 0 of each source, so A's Game stream drops out and one audio
  // output is left.
  mixed_down.mix_down = true;
  const Labels silent_b = {{"Mix", "Game"}, {}};
  const std::vector<std::string> mixed = {video(0, "0", "2", 0), atrim(0, 0, "0", "2", "a0_0"), video(1, "0", "2", 1),
                                          quiet("2", "a1_0"), "[v0][a0_0][v1][a1_0]concat=n=2:v=1:a=1[outv][outa0]"};
  EXPECT_EQ(export_ffmpeg_args_from_labels(spec, silent_b, mixed_down, "/out/reel.mp4"),
            concat(head(inputs, true, join(mixed)), tail({"[outa0]"}, {"-c:a", "aac", "-b:a", "192k"})));
}

// More than 16 segments of one clip are cut in one pass over its input, so
// that no frame is handed to every segment: A's 15 one-second spans and two
// that overlap, B's one span as usual. A has one audio stream; the other two
// tracks come from B and give A silence.
TEST(ExportArgs, ManySegmentsOfAClipAreCutInOnePass) {
  ExportSpec spec;
  std::vector<Segment> cuts;
  // Listed backwards, from 28–29 down to 0–1, so that the numbering checked below depends on
  // sorting by start time. With the two spans added next, A has 17 segments, one more than the
  // limit of 16.
  for (int k = 14; k >= 0; --k) cuts.push_back({2.0 * k, 2.0 * k + 1});
  cuts.push_back({30.5, 32});
  cuts.push_back({30, 31});
  spec.clips = {{"/clips/A.mp4", cuts}, {"/clips/B.mp4", {{0, 2}}}};
  spec.filename = "reel";
  spec.audio = AudioSpec{AudioLayout::Separate, {}};
  // The tracks come out as Audio, Game, Voice, numbered 0 to 2. A feeds track 0 from its only
  // stream, and B feeds tracks 1 and 2.
  const Labels labels = {{"Audio"}, {"Mix", "Game", "Voice"}};
  const std::string graph = graph_of(export_ffmpeg_args_from_labels(spec, labels, kEncode, "/out/reel.mp4"));
  ASSERT_FALSE(graph.empty());
  std::vector<std::string> filters;
  // Splitting at semicolons is sound because the filters here use only commas, colons and bars
  // inside. The last filter has no semicolon after it: end is then npos, substr takes the rest,
  // and the loop ends.
  for (std::string_view rest = graph; !rest.empty();) {
    const auto end = rest.find(';');
    filters.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  auto has = [&](const std::string& filter) {
    return std::find(filters.begin(), filters.end(), filter) != filters.end();
  };
  // Cutting at N times yields N + 1 pieces, so the count passed in is one more than the number of
  // cuts: 33 pads for the 32 cuts from 0 to 31.
  auto pads = [](const std::string& name, int count) {
    std::string out;
    for (int j = 0; j < count; ++j) out += fmt::format("[{}{}]", name, j);
    return out;
  };
  std::string whole_seconds, sums;
  for (int k = 0; k <= 31; ++k) whole_seconds += (k ? "|" : "") + std::to_string(k);
  // Silence needs no gaps between spans, so the sixteen one-second spans of the first pass lie end
  // to end in a 16-second run. Its 15 inner sums cut it into 16 pieces, each of them used.
  for (int k = 1; k <= 15; ++k) sums += (k > 1 ? "|" : "") + std::to_string(k);
  const std::string scaled =
      "scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/2,setsar=1,fps=60,"
      "format=yuv420p";

  // The spans that do not overlap form one pass, cut at every second from 0
  // to 31; 30.5-32 overlaps 30-31 and takes a second pass.
  EXPECT_TRUE(has("[0:v:0]" + scaled + ",segment=timestamps=" + whole_seconds + pads("cut0v", 33)));
  EXPECT_TRUE(has("[0:v:0]" + scaled + ",segment=timestamps=30.5|32" + pads("cut1v", 3)));
  // Pieces alternate between gap and span: piece 2n + 1 holds segment n, so piece 31 becomes v15.
  // The even pieces lie outside the spans, and since ffmpeg rejects an unconnected segment output,
  // each must end in a nullsink.
  EXPECT_TRUE(has("[cut0v0]nullsink"));               // before 0
  EXPECT_TRUE(has("[cut0v1]setpts=PTS-STARTPTS[v0]"));  // 0-1
  EXPECT_TRUE(has("[cut0v2]nullsink"));               // 1-2
  EXPECT_TRUE(has("[cut0v31]setpts=PTS-STARTPTS[v15]"));  // 30-31
  EXPECT_TRUE(has("[cut0v32]nullsink"));              // after 31
  // Segments are numbered by start time across both passes, so 30.5–32 follows 30–31 as number 16,
  // although it was listed before it.
  EXPECT_TRUE(has("[cut1v1]setpts=PTS-STARTPTS[v16]"));
  EXPECT_TRUE(has("[0:a:0]aresample=async=1,asegment=timestamps=" + whole_seconds + pads("cut0a0_", 33)));
  EXPECT_TRUE(has("[cut0a0_1]asetpts=PTS-STARTPTS[a0_0]"));
  EXPECT_TRUE(has("[cut0a0_0]anullsink"));
  // A's silence for the tracks only B has: one run a pass, cut at the sums.
  EXPECT_TRUE(has("[2:a]atrim=0:16,asetpts=PTS-STARTPTS,asegment=timestamps=" + sums + pads("cut0s1_", 16)));
  EXPECT_TRUE(has("[cut0s1_0]asetpts=PTS-STARTPTS[a0_1]"));
  EXPECT_TRUE(has("[cut0s2_15]asetpts=PTS-STARTPTS[a15_2]"));
  // One span in the pass means nothing to cut, so asegment is left out and the 32 - 30.5 = 1.5
  // seconds go straight to the piece's label.
  EXPECT_TRUE(has("[2:a]atrim=0:1.5,asetpts=PTS-STARTPTS[cut1s2_0]"));
  EXPECT_TRUE(has("[cut1s2_0]asetpts=PTS-STARTPTS[a16_2]"));
  // B's span is chained as ever, after A's 17.
  EXPECT_TRUE(has(video(1, "0", "2", 17)));
  EXPECT_TRUE(has(quiet("2", "a17_0")));
  std::string joined;
  // The join looks the same as without passes: the 18 segments follow each other with a picture
  // and three tracks apiece, wherever their pads were made.
  for (int n = 0; n <= 17; ++n) joined += fmt::format("[v{}][a{}_0][a{}_1][a{}_2]", n, n, n, n);
  EXPECT_TRUE(has(joined + "concat=n=18:v=1:a=3[outv][outa0][outa1][outa2]"));
  // Every segment's pads are made once and used once.
  for (int n = 0; n <= 17; ++n)
    for (const std::string& pad : {fmt::format("[v{}]", n), fmt::format("[a{}_1]", n)}) {
      // Two occurrences mean one filter writes the pad and one reads it. The closing bracket
      // belongs to the search text, so [v1] does not also match [v10].
      std::size_t count = 0;
      for (std::size_t at = graph.find(pad); at != std::string::npos; at = graph.find(pad, at + 1)) ++count;
      EXPECT_EQ(count, 2u) << pad;
    }
}

class ExportSources : public testing::OpenClipStoreTest {
 protected:
  // Fills in the columns these tests don't care about, then lets the given ones override them. A
  // column left out stays unset, which is how a row without a frame rate is made.
  void seed(const std::string& path, const Json& columns) {
    Json all = {{"timestamp", 1}, {"file_path", path}, {"created_at", 1}};
    for (const auto& [name, value] : columns.items()) all[name] = value;
    testing::clip_row_seed(*store_, all);
  }
  // The last three arguments are the capture defaults, which come back wherever the rows say
  // nothing usable: 1920x1080 at 30.
  SourceSummary summary(const std::vector<std::string>& paths) {
    std::vector<ExportClip> clips;
    for (const std::string& path : paths) clips.push_back({path, {{0, 1}}});
    return export_source_summary(store_.get(), clips, 1920, 1080, 30);
  }
};

// Size and rate are chosen separately, so the first result, 1280x720 at 60, is a format neither
// clip has. 59.94 counts as 60 and does not make sources differ. Odd sizes are cut to even ones,
// 1281x721 to 1280x720. A row with a zero width is ignored whole, its 120 fps included, whereas a
// row without a rate still gives its size.
TEST_F(ExportSources, SmallestSizeFastestRateAndWhetherTheyDiffer) {
  seed("/big60", {{"width", 1920}, {"height", 1080}, {"fps", 60.0}});
  seed("/small30", {{"width", 1280}, {"height", 720}, {"fps", 30.0}});
  seed("/small5994", {{"width", 1280}, {"height", 720}, {"fps", 59.94}});
  seed("/small60", {{"width", 1280}, {"height", 720}, {"fps", 60.0}});
  seed("/odd", {{"width", 1281}, {"height", 721}, {"fps", 30.0}});
  seed("/zero", {{"width", 0}, {"height", 720}, {"fps", 120.0}});
  seed("/norate", {{"width", 1280}, {"height", 720}});
  EXPECT_EQ(summary({"/big60", "/small30"}), (SourceSummary{1280, 720, 60, true}));
  EXPECT_EQ(summary({"/small5994", "/small60"}), (SourceSummary{1280, 720, 60, false}));
  EXPECT_EQ(summary({"/odd"}), (SourceSummary{1280, 720, 30, false}));
  EXPECT_EQ(summary({"/zero", "/unknown"}), (SourceSummary{1920, 1080, 30, false}));
  EXPECT_EQ(summary({"/norate"}), (SourceSummary{1280, 720, 30, false}));
  EXPECT_EQ(export_source_summary(nullptr, {{"/big60", {{0, 1}}}}, 854, 480, 24), (SourceSummary{854, 480, 24, false}));
}

// The stored list wins without the file having to exist. An empty result and the fallback mean
// different things: no labels says the file has no audio and gets silence, while Audio assumes one
// stream because nobody could look.
TEST_F(ExportSources, AudioLabelsFromTheRowTheProbeOrTheFallback) {
  seed("/listed.mp4", {{"audio_tracks", R"(["Mix","Game"])"}});
  EXPECT_EQ(export_audio_labels(store_.get(), "/listed.mp4"), (std::vector<std::string>{"Mix", "Game"}));
  // The probe runs and finds nothing: no labels at all.
  testing::write_file(root_ / "not-media.mp4", "nothing here");
  EXPECT_EQ(export_audio_labels(store_.get(), (root_ / "not-media.mp4").string()), std::vector<std::string>{});
  // No probe can run without an ffmpeg.
  qm::test::ScopedEnv no_path("PATH", (root_ / "empty-bin").string());
  EXPECT_EQ(export_audio_labels(nullptr, "/listed.mp4"), std::vector<std::string>{"Audio"});
}

}  // namespace
}  // namespace qm::capture

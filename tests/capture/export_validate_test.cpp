// The check before every export: reel order, kept spans, and the limits.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "capture/store/export_spec.h"
#include "support/scoped_env.h"

namespace qm::capture {
namespace {

// Runs the export's check on lists of clips and compares each result with either the kept length
// in seconds or the exact error text. The fixture fills a temporary folder with two regular files
// and with things that are not clips: a folder, a FIFO, a link to a file and a link to nothing. A
// second group of tests builds JSON specs around the segment limit and expects the size check and
// the reader to refuse the same ones.
class ExportValidate : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "a.mp4") << "a";
    std::ofstream(dir_ / "b.mp4") << "b";
    std::filesystem::create_directory(dir_ / "folder");
    // No one ever writes to this FIFO, so a check that opened it for plain reading would block and
    // hang the test.
    ASSERT_EQ(::mkfifo(path("fifo.mp4").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir_ / "a.mp4", dir_ / "link.mp4");
    std::filesystem::create_symlink(dir_ / "gone.mp4", dir_ / "dangling.mp4");
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }

  test::TempDir dir_;
};

// The clips are judged in reel order and the first fault is the result: a short segment in clip 2
// hides a missing file in clip 3. Within one clip the file comes before its spans. Reversed or
// empty spans are dropped, not faulted, unless the clip has none left.
TEST_F(ExportValidate, ReturnsTheKeptLengthOrTheFirstFault) {
  const std::string a = path("a.mp4"), b = path("b.mp4"), missing = path("missing.mp4");
  struct Case {
    const char* what;
    std::vector<ExportClip> clips;
    // On success this is the sum of the kept spans. Two clips of 1000 and 800 seconds give 1800,
    // which is exactly 30 minutes and still allowed.
    Result<double> expected;
  };
  const Case cases[] = {
      {"empty list", {}, Err("No clips to export")},
      {"missing file", {{a, {{0, 1}}}, {missing, {{0, 1}}}}, Err("Clip file not found: " + missing)},
      {"missing file before reversed spans", {{missing, {{5, 1}, {2, 2}}}}, Err("Clip file not found: " + missing)},
      {"empty path", {{"", {{0, 1}}}}, Err(std::string("Clip file not found: "))},
      {"all reversed", {{a, {{5, 1}, {2, 2}}}}, Err("A clip has no selected segments")},
      {"no segments", {{a, {}}}, Err("A clip has no selected segments")},
      {"exactly half a second", {{a, {{1.0, 1.5}}}}, 0.5},
      {"just under half a second", {{a, {{1.0, 1.49}}}}, Err("A segment is too short (minimum 0.5s)")},
      {"exactly the limit", {{a, {{0, 1000}}}, {b, {{0, 800}}}}, 1800.0},
      {"just over the limit", {{a, {{0, 1800.000001}}}}, Err("Total export duration exceeds 30 minutes")},
      {"overlaps count twice", {{a, {{0, 10}, {5, 15}}}}, 20.0},
      {"reversed beside kept", {{a, {{9, 3}, {1, 3}}}}, 2.0},
      {"short in clip 2 before missing in clip 3",
       {{a, {{0, 5}}}, {b, {{0, 0.2}}}, {missing, {{0, 5}}}},
       Err("A segment is too short (minimum 0.5s)")},
      // Only a regular file is a clip; anything else is missing, and looking
      // at a FIFO does not wait for a writer.
      {"a folder", {{path("folder"), {{0, 4}}}}, Err("Clip file not found: " + path("folder"))},
      {"a FIFO", {{path("fifo.mp4"), {{0, 4}}}}, Err("Clip file not found: " + path("fifo.mp4"))},
      {"a device", {{"/dev/zero", {{0, 4}}}}, Err(std::string("Clip file not found: /dev/zero"))},
      {"a dangling link", {{path("dangling.mp4"), {{0, 4}}}}, Err("Clip file not found: " + path("dangling.mp4"))},
      {"a link to a file", {{path("link.mp4"), {{0, 4}}}}, 4.0},
  };
  for (const Case& c : cases) EXPECT_EQ(export_spec_validate(c.clips), c.expected) << c.what;
}

// The size of a request is checked before it is read: a reel has no use for
// more than 10000 segments, in whichever shape the records come.
TEST(ExportSpecSize, IsCheckedBeforeReading) {
  // Makes one clip record in either shape a request may use: an object with named fields, or an
  // array holding the path and then the segments.
  auto clip = [](std::size_t segments, bool as_array) {
    Json list = Json::array();
    for (std::size_t i = 0; i < segments; ++i) list.push_back({{"start", 0}, {"end", 1}});
    return as_array ? Json::array({"a.mp4", std::move(list)}) : Json{{"filePath", "a.mp4"}, {"segments", std::move(list)}};
  };
  const std::string too_many = "a reel holds at most 10000 segments";
  Json many_clips = {{"clips", Json::array()}, {"filename", "x"}};
  // These clips have no segments at all, so the refusal shows that the number of clips is limited
  // too, with the same error text.
  for (int i = 0; i < 10001; ++i) many_clips["clips"].push_back(clip(0, false));
  struct Case {
    const char* what;
    Json spec;
    // False means only that the size check has no objection. The spec whose clips are a number
    // passes it, and its fault is left to the reader.
    bool refused;
  };
  const Case cases[] = {
      {"10000 in two clips", {{"clips", {clip(6000, false), clip(4000, true)}}, {"filename", "x"}}, false},
      {"10001 in two clips", {{"clips", {clip(6000, false), clip(4001, true)}}, {"filename", "x"}}, true},
      {"the spec as an array", Json::array({Json::array({clip(10001, false)}), "x"}), true},
      {"10001 clips", many_clips, true},
      {"a shape the reader refuses", {{"clips", 5}, {"filename", "x"}}, false},
  };
  for (const Case& c : cases) {
    const Result<void> checked = export_spec_size_check(c.spec);
    EXPECT_EQ(!checked, c.refused) << c.what;
    if (c.refused) {
      EXPECT_EQ(checked.error(), too_many) << c.what;
      // The reader must give the size error itself, so a caller that goes straight to it meets the
      // same limit.
      EXPECT_EQ(export_spec_from_json(c.spec).error(), too_many) << c.what;
    }
  }
  // 6000 and 4000 segments make exactly 10000. The second clip is the one in array shape, so this
  // also shows that no segment is lost in reading that shape.
  EXPECT_EQ(export_spec_from_json(cases[0].spec).value().clips[1].segments.size(), 4000u);
}

}  // namespace
}  // namespace qm::capture

// The check before every export: reel order, kept spans, and the limits.
#include <gtest/gtest.h>

#include <fstream>

#include "capture/store/export_spec.h"
#include "support/scoped_env.h"

namespace qm::capture {
namespace {

class ExportValidate : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(dir_ / "a.mp4") << "a";
    std::ofstream(dir_ / "b.mp4") << "b";
    std::filesystem::create_directory(dir_ / "folder");
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }

  test::TempDir dir_;
};

TEST_F(ExportValidate, ReturnsTheKeptLengthOrTheFirstFault) {
  const std::string a = path("a.mp4"), b = path("b.mp4"), missing = path("missing.mp4");
  struct Case {
    const char* what;
    std::vector<ExportClip> clips;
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
      {"a folder passes", {{path("folder"), {{0, 4}}}}, 4.0},
  };
  for (const Case& c : cases) EXPECT_EQ(export_spec_validate(c.clips), c.expected) << c.what;
}

}  // namespace
}  // namespace qm::capture

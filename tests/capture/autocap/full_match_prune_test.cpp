// The quota over kept full-match recordings, on a real folder of sparse
// files whose last-write times are set, so sizes in the gigabytes cost no
// disk.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/triggers/full_match_files.h"
#include "fixtures/log_capture.h"
#include "support/scoped_env.h"

namespace qm::capture::testing {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Held in 64 bits because the sizes built from it, such as 5 * kGiB, don't fit in 32.
constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;

// A file to create: its name inside the folder and the length it reports, which takes up no data
// blocks.
struct SparseFile {
  std::string name;
  std::uint64_t size;
};

// Writes the files oldest first: each one a minute after the one before.
void files_write(const fs::path& folder, const std::vector<SparseFile>& files) {
  // An ASSERT in this helper ends only the helper, so a test carries on after a failure here, with
  // the failure recorded.
  fs::create_directories(folder);
  std::int64_t minute = 0;
  for (const SparseFile& f : files) {
    const fs::path path = folder / f.name;
    // The temporary stream creates an empty file and closes it at the end of this statement,
    // before the path is resized.
    std::ofstream(path, std::ios::binary).flush();
    // Growing the file changes its modification time, so this has to come before the times are
    // set.
    fs::resize_file(path, f.size);
    // The minute is raised before use: the first file is dated 1'700'000'060, the second
    // 1'700'000'120.
    const timespec when{1'700'000'000 + 60 * ++minute, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
}

// Sorted because directory iteration has no specified order; expected lists compared with this
// must be in name order too.
Names names_in(const fs::path& folder) {
  Names out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::ranges::sort(out);
  return out;
}

TEST(FullMatchFiles, OnlyTheProgramsOwnNamesCount) {
  for (const char* ours : {"rec_0.mp4", "rec_31415926.mp4", "rec_31415926_2.mp4", "rec_manual_1700000000000.mp4"})
    EXPECT_TRUE(full_match_file_ours(ours)) << ours;
  // Near misses: no digits, an empty or non-numeric suffix, a second number after a manual one,
  // another extension, capitals, a space.
  for (const char* other : {"holiday.mp4", "rec_.mp4", "rec_12.mp4.part", "rec_12_.mp4", "rec_12_x.mp4",
                            "rec_manual_.mp4", "rec_manual_12_2.mp4", "rec_12.mkv", "REC_12.mp4", "rec_1 2.mp4"})
    EXPECT_FALSE(full_match_file_ours(other)) << other;
}

TEST(FullMatchFiles, TheListingGivesRegularFilesWithTheirSizeAndTimeAndSkipsTheRest) {
  qm::test::TempDir dir;
  files_write(dir.path(), {{"rec_1.mp4", 3 * kGiB}});
  // This directory and the two links below bear names that would be accepted, so only their file
  // type can keep them out of the listing.
  fs::create_directory(dir.path() / "rec_2.mp4");
  fs::create_symlink(dir.path() / "rec_1.mp4", dir.path() / "rec_3.mp4");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "rec_4.mp4");

  std::optional<FullMatchListing> listing = FullMatchListing::open(dir.path());
  ASSERT_TRUE(listing);
  std::vector<FullMatchFile> found;
  while (auto file = full_match_files_list(*listing)) found.push_back(*file);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].path, dir.path() / "rec_1.mp4");
  EXPECT_EQ(found[0].size, 3 * kGiB);
  // The 60 seconds are the one minute files_write adds for its first file; the listing reports
  // nanoseconds.
  EXPECT_EQ(found[0].modified_ns, (1'700'000'000 + 60) * 1'000'000'000LL);
  EXPECT_FALSE(FullMatchListing::open(dir.path() / "missing"));
}

// One folder and the result of pruning it once. `kept` is in name order, and `logged` holds the
// exact messages, empty where nothing may be deleted.
struct PruneCase {
  const char* what;
  std::vector<SparseFile> files;  // oldest first
  std::uint32_t quota_gb;
  Names kept;
  std::vector<std::string> logged;
};

// In the first case the three files total 1,572,864,000 bytes against a quota of 1,073,741,824;
// dropping rec_1.mp4 leaves 943,718,400, so deletion stops there. Two halves of a GiB equal the
// quota exactly and both stay.
TEST(FullMatchPrune, TheOldestOfOurOwnGoUntilTheRestFitsAndTheNewestStays) {
  const std::vector<PruneCase> cases = {
      {"one old file over the quota",
       {{"rec_1.mp4", 629'145'600}, {"rec_2.mp4", 524'288'000}, {"rec_3.mp4", 419'430'400}},
       1,
       {"rec_2.mp4", "rec_3.mp4"},
       {"auto-capture: pruned 629145600 bytes of old full matches"}},
      {"a quota of 0 counts as 1 GiB",
       {{"rec_manual_1.mp4", 629'145'600}, {"rec_2_2.mp4", 524'288'000}, {"rec_3.mp4", 419'430'400}},
       0,
       {"rec_2_2.mp4", "rec_3.mp4"},
       {"auto-capture: pruned 629145600 bytes of old full matches"}},
      {"under the quota", {{"rec_1.mp4", kGiB / 2}, {"rec_2.mp4", kGiB / 2}}, 1, {"rec_1.mp4", "rec_2.mp4"}, {}},
      {"a single file over the quota", {{"rec_1.mp4", 5 * kGiB}}, 1, {"rec_1.mp4"}, {}},
      {"the newest stays though the rest fit only without it",
       {{"rec_1.mp4", kGiB}, {"rec_2.mp4", 2 * kGiB}},
       1,
       {"rec_2.mp4"},
       {"auto-capture: pruned 1073741824 bytes of old full matches"}},
      {"other videos are never counted",
       {{"holiday.mp4", 4 * kGiB}, {"rec_1.mp4", kGiB / 2}, {"rec_2.mp4", kGiB / 2}},
       1,
       {"holiday.mp4", "rec_1.mp4", "rec_2.mp4"},
       {}},
      {"other videos are never deleted",
       {{"holiday.mp4", 4 * kGiB}, {"rec_1.mp4", kGiB}, {"rec_2.mp4", kGiB}, {"notes.mp4", kGiB}},
       1,
       {"holiday.mp4", "notes.mp4", "rec_2.mp4"},
       {"auto-capture: pruned 1073741824 bytes of old full matches"}},
  };
  for (const PruneCase& c : cases) {
    SCOPED_TRACE(c.what);
    qm::test::TempDir dir;
    // A new capture for each case, so that a message from an earlier one can't satisfy or spoil
    // the comparison.
    qm::testing::LogCapture log;
    files_write(dir.path(), c.files);
    full_match_prune_in(dir.path(), c.quota_gb);
    EXPECT_EQ(names_in(dir.path()), c.kept);
    EXPECT_EQ(log.matching(log::Level::Info, "auto-capture: pruned"), c.logged);
  }
}

TEST(FullMatchPrune, EqualTimesKeepListingOrderAndAMissingFolderIsQuiet) {
  qm::test::TempDir dir;
  qm::testing::LogCapture log;
  full_match_prune_in(dir.path() / "missing", 1);
  // Checked before any file exists, while the missing folder is the only thing that could have
  // logged.
  EXPECT_TRUE(log.messages().empty());

  // Three files of the same second: the two listed first go, the one listed
  // last counts as the newest.
  files_write(dir.path(), {{"rec_1.mp4", kGiB}, {"rec_2.mp4", kGiB}, {"rec_3.mp4", kGiB}});
  const timespec same[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
  std::vector<fs::path> listed;
  // Records the order in which the folder lists its files, since names don't decide it; the checks
  // below go by this order.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    ASSERT_EQ(::utimensat(AT_FDCWD, entry.path().c_str(), same, 0), 0);
    listed.push_back(entry.path());
  }
  // 3 GiB against 1: the first deletion leaves 2 GiB, still over, and the second leaves exactly 1,
  // which fits.
  full_match_prune_in(dir.path(), 1);
  EXPECT_FALSE(fs::exists(listed[0]));
  EXPECT_FALSE(fs::exists(listed[1]));
  EXPECT_TRUE(fs::exists(listed[2]));
}

}  // namespace
}  // namespace qm::capture::testing

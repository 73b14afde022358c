/*
 * Runs the log pruning pass over a scratch log folder filled with files, folders and links of
 * chosen size and age. The pass first removes entries older than 14 days and then deletes the
 * oldest remaining ones until the folder fits in 500 MiB, with some names protected from both.
 * Tests check the returned count, what is left on disk and the captured log line. The time is
 * handed to the pass as an argument, so ages are exact and do not depend on how long a test runs.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diag/log_prune.h"
#include "diag_test_support.h"

namespace qm::diag {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using std::chrono::hours;

constexpr std::uint64_t MiB = 1024 * 1024;

class LogPrune : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(logs); }
  // A file of `size` bytes that takes no room on the disk.
  fs::path sparse(const std::string& name, std::uint64_t size, Clock::time_point mtime) {
    // The name may contain a folder, as in "crash-a/big.log", so the parent is created first.
    fs::path path = logs / name;
    fs::create_directories(path.parent_path());
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    // The time is set last, because creating and resizing the file would stamp it with the
    // present.
    age(path, mtime);
    return path;
  }
  fs::path folder(const std::string& name, Clock::time_point mtime) {
    fs::create_directories(logs / name);
    age(logs / name, mtime);
    return logs / name;
  }
  // Sets access and modification time alike, split into whole seconds and leftover nanoseconds.
  // AT_SYMLINK_NOFOLLOW makes a link take the time itself and leaves its target untouched.
  static void age(const fs::path& path, Clock::time_point mtime) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(mtime.time_since_epoch()).count();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ns / 1'000'000'000;
    times[0].tv_nsec = times[1].tv_nsec = ns % 1'000'000'000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  }
  // Looks at the entry itself, so a link counts as present whatever its target is.
  bool there(const std::string& name) { return fs::exists(fs::symlink_status(logs / name)); }

  test::ScopedDataDir data;
  test::ScopedPipeline pipeline;
  // Initialised from the data folder declared above it, and the cutoff likewise from the present
  // time, so the order of these members matters.
  fs::path logs = data.logs();
  Clock::time_point now = Clock::now();
  Clock::time_point cutoff = now - hours(24 * 14);
};

TEST_F(LogPrune, AgePhaseSparesProtectedNamesAndInstallerLogs) {
  auto old = now - hours(24 * 20);
  fs::path current = sparse("rarivuzaz-20250101-000000-aaaaaaaa.log", 10, old);
  for (const char* name : {"session.active", "field-log.jsonl", "install-history.log", "install-a.log"})
    sparse(name, 10, old);
  folder("diagnostics", old);
  folder("Diagnostics", old);  // protection is case-sensitive
  sparse("crash-deadbeef/session.json", 10, old);
  // Writing session.json renewed the folder's own time, so the folder has to be aged afterwards.
  age(logs / "crash-deadbeef", old);
  folder("install-dir", now - hours(24 * 15));  // only files are exempt
  sparse("rarivuzaz-old.log", 10, old);
  // Exactly 14 days old is still kept; an entry has to be older than the cutoff to go.
  sparse("flight-at-cutoff.jsonl", 10, cutoff);
  sparse("future.log", 10, now + hours(24));

  // Four go: the capitalised folder, the crash folder, the install-dir folder and the old session
  // log. The current log is as old as they are and stays because its path is passed in.
  EXPECT_EQ(log_prune_pass(logs, current, now), 4u);
  for (const char* kept : {"rarivuzaz-20250101-000000-aaaaaaaa.log", "session.active", "field-log.jsonl",
                           "install-history.log", "install-a.log", "diagnostics", "flight-at-cutoff.jsonl",
                           "future.log"})
    EXPECT_TRUE(there(kept)) << kept;
  for (const char* gone : {"Diagnostics", "crash-deadbeef", "install-dir", "rarivuzaz-old.log"})
    EXPECT_FALSE(there(gone)) << gone;
  auto line = pipeline.capture->with_message("pruned old log artifacts");
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].field("removed"), "4");
  EXPECT_EQ(line[0].field("retention_days"), "14");
  EXPECT_EQ(line[0].target, QM_TARGET("diag"));
}

TEST_F(LogPrune, BudgetPhaseDeletesOldestFirstDownToFiveHundredMiB) {
  sparse("crash-a/big.log", 300 * MiB, now - hours(72));
  age(logs / "crash-a", now - hours(72));
  sparse("rarivuzaz-b.log", 150 * MiB, now - hours(48));
  sparse("rarivuzaz-c.log", 50 * MiB, now - hours(24));
  // The other entries add up to 300 + 150 + 50 = 500 MiB, exactly the budget, so the first pass
  // removes nothing.
  sparse("session.active", 900 * MiB, now - hours(96));  // protected: not counted
  EXPECT_EQ(log_prune_pass(logs, std::nullopt, now), 0u);
  EXPECT_TRUE(pipeline.capture->events.empty());

  // One byte over the budget is enough. Removing crash-a, the oldest unprotected entry, leaves 200
  // MiB and one byte, so the deletion stops there.
  sparse("rarivuzaz-d.log", 1, now);
  EXPECT_EQ(log_prune_pass(logs, std::nullopt, now), 1u);
  EXPECT_FALSE(there("crash-a"));  // the folder counted whole and went whole
  EXPECT_TRUE(there("rarivuzaz-b.log"));
  EXPECT_TRUE(there("session.active"));
}

TEST_F(LogPrune, LinksCountOnlyThemselves) {
  fs::path outside = data.root() / "elsewhere";
  fs::create_directories(outside);
  {
    int fd = ::open((outside / "huge").c_str(), O_CREAT | O_WRONLY, 0644);
    // 600 MiB would exceed the budget on its own if the link to this folder were followed.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(600 * MiB)), 0);
    ::close(fd);
  }
  fs::create_directory_symlink(outside, logs / "link-to-elsewhere");
  // A link's size is the length of the target path stored in it.
  EXPECT_EQ(dir_size_recursive(logs), fs::read_symlink(logs / "link-to-elsewhere").string().size());
  EXPECT_EQ(log_prune_pass(logs, std::nullopt, now), 0u);

  age(logs / "link-to-elsewhere", now - hours(24 * 30));
  // The aged link is removed by itself; the file behind it has to survive.
  EXPECT_EQ(log_prune_pass(logs, std::nullopt, now), 1u);
  EXPECT_FALSE(there("link-to-elsewhere"));
  EXPECT_TRUE(fs::exists(outside / "huge"));
}

TEST_F(LogPrune, KeepsTheEightNewestInstallerLogs) {
  // All ten are past the 14 days, and a higher number means an older file. The eight newest, 0 to
  // 7, stay and the last two go; install-history.log is older still but is neither counted nor
  // removed.
  for (int i = 0; i < 10; ++i) sparse(fmt::format("install-{}.log", i), 1, now - hours(24 * 40 + i));
  sparse("install-history.log", 1, now - hours(24 * 100));
  EXPECT_EQ(log_prune_pass(logs, std::nullopt, now), 2u);
  EXPECT_FALSE(there("install-8.log"));
  EXPECT_FALSE(there("install-9.log"));
  EXPECT_TRUE(there("install-0.log"));
  EXPECT_TRUE(there("install-history.log"));
}

TEST_F(LogPrune, MissingFolderDoesNothing) {
  fs::remove_all(logs);
  EXPECT_EQ(log_prune_pass(logs, std::nullopt, now), 0u);
  EXPECT_TRUE(pipeline.capture->events.empty());
}

}  // namespace
}  // namespace qm::diag

// Files of ours are ours alone: the program's mask makes new folders 0700
// and files 0600, for us and for the helpers we start, while a program the
// user works with beside us (started with the user's mask) makes its files
// as the user's own programs do; folders an earlier version left open are
// closed, each once, links and other users' folders left alone.
#include "platform/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/child_process.h"
#include "support/scoped_env.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link shows its own mode and not its target's. The mask keeps the permission
// bits and drops the file type; a missing path gives 0.
unsigned mode_of(const fs::path& path) {
  struct stat info{};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Runs a shell script as a child, with the user's mask or with the program's own. A failed ASSERT
// leaves only this helper, not the test that called it.
void run(const std::string& script, bool user_mask) {
  ChildSpec spec{{"sh", "-c", script}, Stdio::Null, Stdio::Null, Stdio::Null};
  spec.user_file_mask = user_mask;
  auto child = ChildProcess::spawn(spec);
  ASSERT_TRUE(child) << child.error();
  EXPECT_TRUE(child->wait()->success());
}

TEST(PrivateFiles, NewFilesAreOursAloneButThoseOfTheUsersOwnPrograms) {
  qm::test::TempDir dir;
  const fs::path root = dir.path();
  // The mask belongs to the whole process, so it is kept here and put back before the checks,
  // where a failure can no longer leave it changed for later tests. 022 stands for the user's
  // mask.
  const mode_t before = ::umask(022);
  private_files_from_now();
  // The mask that was replaced is remembered, since children of the user's kind need it.
  EXPECT_EQ(user_file_mask(), 022u);

  fs::create_directories(root / "made" / "below");
  std::ofstream(root / "made" / "below" / "app.db") << "x";
  run("mkdir " + (root / "helper").string() + " && echo x > " + (root / "helper" / "clip.mp4").string(), false);
  run("mkdir " + (root / "theirs").string() + " && echo x > " + (root / "theirs" / "download.bin").string(), true);
  ::umask(before);

  // With the mask 077 a folder asked for as 0777 becomes 0700, and a file asked for as 0666
  // becomes 0600.
  EXPECT_EQ(mode_of(root / "made"), 0700u);
  EXPECT_EQ(mode_of(root / "made" / "below"), 0700u);
  EXPECT_EQ(mode_of(root / "made" / "below" / "app.db"), 0600u);
  EXPECT_EQ(mode_of(root / "helper"), 0700u);
  EXPECT_EQ(mode_of(root / "helper" / "clip.mp4"), 0600u);
  // With the user's 022 the same requests give 0755 and 0644.
  EXPECT_EQ(mode_of(root / "theirs"), 0755u);
  EXPECT_EQ(mode_of(root / "theirs" / "download.bin"), 0644u);
}

TEST(PrivateFiles, OpenFoldersOfOursAreClosedOnceAndNothingElseIsTouched) {
  qm::test::TempDir dir;
  const fs::path data = fs::path(dir.path()) / "data";
  fs::create_directories(data / "logs" / "diagnostics");
  fs::create_directories(data / "capture");
  fs::create_directories(fs::path(dir.path()) / "elsewhere");
  std::ofstream(data / "app.db") << "x";
  fs::create_directory_symlink(fs::path(dir.path()) / "elsewhere", data / "linked");
  // chmod sets the exact modes, whatever mask the test was started with. The link's target is open
  // as well, so a followed link would show as a changed mode.
  for (const fs::path& folder : {data, data / "logs", data / "logs" / "diagnostics", fs::path(dir.path()) / "elsewhere"})
    ::chmod(folder.c_str(), 0755);
  ::chmod((data / "capture").c_str(), 0700);
  ::chmod((data / "app.db").c_str(), 0644);

  auto closed = folders_make_private(data);
  // Each entry pairs a folder with the mode it had before. They are sorted because the order of
  // the walk is not part of what is checked.
  std::vector<std::pair<std::string, unsigned>> seen;
  for (const auto& [folder, mode] : closed) seen.emplace_back(fs::relative(folder, data).string(), mode);
  std::sort(seen.begin(), seen.end());
  // "." is the data folder itself. capture is absent because it was 0700 already, linked because
  // it is a link.
  const std::vector<std::pair<std::string, unsigned>> expected = {
      {".", 0755}, {"logs", 0755}, {"logs/diagnostics", 0755}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data / "logs" / "diagnostics"), 0700u);
  EXPECT_EQ(mode_of(data / "app.db"), 0644u) << "files are left: their folder closes them";
  EXPECT_EQ(mode_of(fs::path(dir.path()) / "elsewhere"), 0755u) << "a link is not followed";
  EXPECT_TRUE(folders_make_private(data).empty()) << "a closed folder is not closed again";
  // The call for a single folder refuses a link and a plain file by itself, without relying on the
  // walk to skip them.
  EXPECT_FALSE(folder_make_private(data / "linked"));
  EXPECT_FALSE(folder_make_private(data / "app.db"));
  // A missing folder gives an empty list, not a failure.
  EXPECT_TRUE(folders_make_private(data / "missing").empty());
}

}  // namespace
}  // namespace qm::platform

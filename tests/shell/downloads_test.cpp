// Where a download of the interface lands: a free name in the folder, the
// page's suggestion reduced to one file name.
#include "shell/downloads.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace qm::shell {
namespace {

namespace fs = std::filesystem;

class DownloadsTest : public ::testing::Test {
 protected:
  // Creates the file with one byte, which is enough to make its name taken.
  void touch(const std::string& name) { std::ofstream(folder_ / name) << "x"; }
  qm::test::TempDir dir_{"qm-downloads"};
  fs::path folder_ = dir_.path();
};

// The first free name counts from 2, and the number goes before the extension, or at the end when
// there is none, as in "notes-2".
TEST_F(DownloadsTest, TakenNamesCountUpBeforeTheExtension) {
  EXPECT_EQ(download_free_path(folder_, "quillmarsh-debug-log.json"), folder_ / "quillmarsh-debug-log.json");
  touch("quillmarsh-debug-log.json");
  EXPECT_EQ(download_free_path(folder_, "quillmarsh-debug-log.json"), folder_ / "quillmarsh-debug-log-2.json");
  touch("quillmarsh-debug-log-2.json");
  EXPECT_EQ(download_free_path(folder_, "quillmarsh-debug-log.json"), folder_ / "quillmarsh-debug-log-3.json");
  touch("notes");
  EXPECT_EQ(download_free_path(folder_, "notes"), folder_ / "notes-2");
}

TEST_F(DownloadsTest, ADanglingLinkCountsAsTaken) {
  // The link's target does not exist, so a check that follows links would call the name free, and
  // writing to it would create a file at the target.
  fs::create_symlink(folder_ / "nowhere", folder_ / "log.json");
  EXPECT_EQ(download_free_path(folder_, "log.json"), folder_ / "log-2.json");
}

TEST(DownloadFileName, ThePageNamesAFileNeverAPath) {
  const struct {
    const char* suggested;
    const char* name;
  } cases[] = {
      {"quillmarsh-debug-log.json", "quillmarsh-debug-log.json"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"dir\\evil.json", "evil.json"},
      {"..", "download"},
      {"", "download"},
      {"a\nb\x7f.json", "ab.json"},
      {"trailing. ", "trailing"},
  };
  // Both kinds of slash end a folder part, and only what follows the last one counts. Leading
  // dots, control bytes, and trailing dots and blanks are dropped; when nothing is left, as with
  // "..", the name is "download".
  for (const auto& c : cases) EXPECT_EQ(download_file_name(c.suggested), c.name) << c.suggested;
}

}  // namespace
}  // namespace qm::shell

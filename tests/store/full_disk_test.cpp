// app.db on a real small file system that runs out of room or turns
// read-only: the file stays where it is, the session runs on a copy in
// memory, the problem is told once, and every setting reads back at the next
// start once the disk is writable again. Needs the right to mount a tmpfs;
// without it the tests skip.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "diag/data_folder_watch.h"
#include "store/settings.h"
#include "store_fixture.h"
#include "support/environment.h"

namespace qm::store::testing {
namespace {

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A 1 MiB tmpfs over the test's own folder, gone with the test.
class SmallDisk : public StoreTest {
 protected:
  void SetUp() override {
    if (::mount("tmpfs", root_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") != 0)
      QM_NEEDS("mounting a tmpfs") << std::strerror(errno) << ": the full-disk case is not tested";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(root_.c_str(), MNT_DETACH);
  }

  // Fills the file system to the last byte.
  void fill() {
    std::FILE* file = std::fopen((root_ / "filler").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::string chunk(4096, 'f');
    while (std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size() && std::fflush(file) == 0) {
    }
    std::fclose(file);
    std::ofstream((root_ / "probe").string()) << std::string(4096, 'p');
    ASSERT_LT(fs::file_size(root_ / "probe"), 4096u) << "the disk is not full";
  }
  void empty() {
    fs::remove(root_ / "filler");
    fs::remove(root_ / "probe");
  }
  void remount(bool read_only) {
    unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (read_only ? MS_RDONLY : 0);
    ASSERT_EQ(::mount("tmpfs", root_.c_str(), "tmpfs", flags, "size=1m,mode=0700"), 0) << std::strerror(errno);
  }

  bool mounted_ = false;
};

TEST_F(SmallDisk, AnUnwritableDiskKeepsAppDbAndEverySetting) {
  struct Step {
    const char* name;
    std::function<void()> spoil, mend;
  } steps[] = {
      {"full", [this] { fill(); }, [this] { empty(); }},
      {"read-only", [this] { remount(true); }, [this] { remount(false); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    {
      auto store = open();
      ASSERT_EQ(store->backing(), AppStore::Backing::File);
      for (int i = 0; i < 20; ++i) ASSERT_TRUE(settings_set(*store, fmt::format("{}-{}", step.name, i), "v" + std::to_string(i)));
    }
    // A clean close leaves no journal beside the file.
    ASSERT_FALSE(fs::exists(fs::path(db_path()) += "-wal"));
    ASSERT_FALSE(fs::exists(fs::path(db_path()) += "-shm"));
    const std::string before = read_all(db_path());
    step.spoil();
    log_.clear();

    {
      auto store = open();
      EXPECT_EQ(store->backing(), AppStore::Backing::Memory);
      EXPECT_EQ(read_all(db_path()), before);
      for (const auto& entry : fs::directory_iterator(data_dir()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("app.db.corrupt-")) << entry.path();
      // The session still sees what was stored, and works on.
      for (int i = 0; i < 20; ++i) EXPECT_EQ(settings_get(*store, fmt::format("{}-{}", step.name, i)), "v" + std::to_string(i));
      EXPECT_TRUE(settings_set(*store, "this-session-only", "1"));
      EXPECT_EQ(messages().front(), "app.db could not be opened; it is kept in place and this session runs in memory");
      EXPECT_TRUE(events().front().field("error"));
    }

    step.mend();
    {
      auto store = open();
      EXPECT_EQ(store->backing(), AppStore::Backing::File);
      for (int i = 0; i < 20; ++i) EXPECT_EQ(settings_get(*store, fmt::format("{}-{}", step.name, i)), "v" + std::to_string(i));
      EXPECT_EQ(settings_get(*store, "this-session-only"), std::nullopt);
    }
  }

  // Told once a process, with the first reason.
  auto problem = diag::data_folder_watch().problem();
  ASSERT_TRUE(problem);
  EXPECT_EQ(fs::path(problem->folder).filename(), "quillmarsh-companion");
  EXPECT_FALSE(problem->reason.empty());
}

// The file opens, but the disk fills up during the session: the first
// refused write is the one that tells.
TEST_F(SmallDisk, AWriteThatTheDiskRefusesIsReported) {
  auto store = open();
  ASSERT_EQ(store->backing(), AppStore::Backing::File);
  ASSERT_TRUE(settings_set(*store, "kept", "1"));
  fill();
  Result<void> refused = Ok();
  for (int i = 0; i < 200 && refused; ++i) refused = settings_set(*store, fmt::format("big-{}", i), std::string(8192, 'x'));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "database or disk is full");
  EXPECT_TRUE(diag::data_folder_watch().problem());
  empty();
  EXPECT_EQ(settings_get(*store, "kept"), "1");
}

}  // namespace
}  // namespace qm::store::testing

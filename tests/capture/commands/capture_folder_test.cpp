// The capture folder commands through the real dispatcher, and the disk
// list under them over mountinfo texts of the test's own.
#include <gtest/gtest.h>

#include "capture/commands/capture_folder.h"
#include "capture/commands/clip_command_fixture.h"
#include "capture/store/capture_settings.h"
#include "fixtures/eventually.h"
#include "fixtures/fake_opener.h"
#include "platform/data_dir.h"
#include "platform/disk_space.h"
#include "platform/user_dirs.h"

namespace qm::capture::testing {
namespace {

using platform::DiskSpace;

// Lets the tests compare what a command answers with what it leaves in the store, since the two
// can differ: a blank folder is answered with the default path but stored blank.
class CaptureFolderTest : public ClipCommandTest {
 protected:
  std::optional<std::string> stored() { return capture_setting_get(*store_, kCaptureDirKey); }
  // Works out the expected default on its own: the user's videos folder, or the app data folder
  // when there is none. It has to be called after a test has changed the environment.
  fs::path default_folder() const {
    auto videos = platform::user_videos_dir();
    return (videos ? *videos : platform::app_data_dir()) / "Quillmarsh";
  }
};

TEST_F(CaptureFolderTest, SetDirStoresTheTrimmedFolderAndPreparesIt) {
  const fs::path chosen = root_ / "x" / "Cap";
  // The bytes C2 A0 are a no-break space in UTF-8, so trimming only ASCII blanks would leave them
  // at the end of the path.
  EXPECT_EQ(call("capture_set_dir", {{"path", "  " + chosen.string() + "\xC2\xA0 "}}),
            (CommandAnswer{true, chosen.string()}));
  EXPECT_EQ(stored(), chosen.string());
  // Choosing a folder prepares these two subfolders only; "exported" is made when it is first
  // opened.
  EXPECT_TRUE(fs::is_directory(chosen / "clips"));
  EXPECT_TRUE(fs::is_directory(chosen / "matches"));
  EXPECT_FALSE(fs::exists(chosen / "exported"));

  // Under a file nothing can be created; the folder is stored all the same.
  write_file(root_ / "file", "not a folder");
  EXPECT_EQ(call("capture_set_dir", {{"path", (root_ / "file" / "Cap").string()}}),
            (CommandAnswer{true, (root_ / "file" / "Cap").string()}));
  EXPECT_TRUE(fs::is_regular_file(root_ / "file"));

  // The default folder is made too: keep it inside the test's folder.
  const qm::test::ScopedEnv home("HOME", root_.string()), config("XDG_CONFIG_HOME", (root_ / "config").string());
  // Stops the test before the loop if the default still points outside the test's folder, because
  // the commands below really create it.
  ASSERT_TRUE(default_folder().string().starts_with(root_.string())) << default_folder();
  for (const char* blank : {"", "   "}) {
    EXPECT_EQ(call("capture_set_dir", {{"path", blank}}), (CommandAnswer{true, default_folder().string()})) << blank;
    // The setting keeps the empty string instead of the resolved path, so the choice of "default"
    // is not frozen to one folder.
    EXPECT_EQ(stored(), "");
    EXPECT_TRUE(fs::is_directory(default_folder() / "clips"));
  }
}

TEST_F(CaptureFolderTest, SetDirRefusesOnlyFoldersThatAreNotAbsolute) {
  // A known value to start from, so that each refusal can be shown to leave the setting as it was.
  ASSERT_TRUE(capture_setting_put(*store_, kCaptureDirKey, capture_dir().string()));
  // The tilde is not expanded, so "~/Cap" counts as relative like the other two.
  for (const std::string path : {"relative/Cap", "~/Cap", "./Cap"}) {
    CommandAnswer refused = call("capture_set_dir", {{"path", path}});
    EXPECT_FALSE(refused.ok) << path;
    EXPECT_EQ(refused.value, "capture folder must be an absolute path: " + path);
    EXPECT_EQ(stored(), capture_dir().string()) << path;
  }
  EXPECT_FALSE(fs::exists(root_ / "relative"));
  // Empty passes the check because it stands for the default folder.
  EXPECT_EQ(capture_dir_refusal(""), std::nullopt);

  // Any folder the user can write is taken, whatever its name holds: no
  // path reaches a shell.
  for (const std::string name : {"a\"b", "$HOME", "a`id`", "a\\b", "Clips and more", "it's 100%"}) {
    // The name is one path component even with a backslash, which is an ordinary character in
    // Linux file names.
    const fs::path chosen = root_ / name;
    EXPECT_EQ(call("capture_set_dir", {{"path", chosen.string()}}), (CommandAnswer{true, chosen.string()})) << name;
    EXPECT_EQ(stored(), chosen.string());
    EXPECT_TRUE(fs::is_directory(chosen / "clips")) << name;
  }
}

TEST_F(CaptureFolderTest, OpenFolderCreatesAndOpensTheChosenFolder) {
  qm::testing::FakeOpener opener(root_ / "opener");
  // Kinds are matched with their case: "Clips" is not "clips", so like the empty kind it opens the
  // capture folder itself.
  const std::pair<const char*, fs::path> cases[] = {{"clips", capture_dir() / "clips"},
                                                    {"matches", capture_dir() / "matches"},
                                                    {"exported", capture_dir() / "exported"},
                                                    {"Clips", capture_dir()},
                                                    {"", capture_dir()}};
  std::vector<std::vector<std::string>> expected;
  for (const auto& [kind, folder] : cases) {
    EXPECT_EQ(call("capture_open_folder", {{"kind", kind}}), (CommandAnswer{true, nullptr})) << kind;
    EXPECT_TRUE(fs::is_directory(folder)) << kind;
    expected.push_back({folder.string()});
    // The opener's record may appear after the command has answered. Waiting in each round also
    // keeps the calls in order for the full comparison below.
    EXPECT_TRUE(qm::testing::eventually([&] { return opener.calls().size() == expected.size(); })) << kind;
  }
  EXPECT_EQ(opener.calls(), expected);
  // A kind of the wrong type is an error and does not fall back to the capture folder as an
  // unknown name does.
  EXPECT_FALSE(call("capture_open_folder", {{"kind", 1}}).ok);
}

TEST_F(CaptureFolderTest, DiskSpaceMeasuresTheCaptureFolderUnlessGivenAFolder) {
  for (const std::optional<std::string>& path :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("  ")})
    EXPECT_EQ(disk_space_target(path), capture_dir().string());
  // Blanks decide only whether a path counts as given; a path that has other characters is passed
  // on untrimmed.
  EXPECT_EQ(disk_space_target(" /x "), " /x ");

  fs::create_directories(capture_dir());
  // A missing path and a null one both mean the capture folder.
  for (const Json& args : {Json::object(), Json{{"path", nullptr}}, Json{{"path", root_.string()}}}) {
    CommandAnswer answer = call("capture_disk_space", args);
    ASSERT_TRUE(answer.ok) << answer.value;
    // The prefix is exactly 19 characters long, so this pins available_bytes as the first key of
    // the answer.
    EXPECT_EQ(answer.value.dump().substr(0, 19), R"({"available_bytes":)") << answer.value;
    EXPECT_GT(answer.value["total_bytes"].get<std::uint64_t>(), 0u) << args;
    EXPECT_GT(answer.value["available_bytes"].get<std::uint64_t>(), 0u) << args;
  }
  // A relative path lies on no mount, and that is answered with zeros, not with an error.
  EXPECT_EQ(call("capture_disk_space", {{"path", "relative"}}),
            (CommandAnswer{true, {{"available_bytes", 0}, {"total_bytes", 0}}}));
  EXPECT_FALSE(call("capture_disk_space", {{"path", 5}}).ok);
}

// Mount points in a mountinfo line; the statvfs stand-in answers each mount
// point's own numbers, so the answer names the mount that was chosen.
constexpr std::string_view kMountinfo =
    "21 1 0:19 / / rw,relatime - overlay overlay rw,lowerdir=/l\n"
    "22 21 0:5 / /proc rw - proc proc rw\n"
    "23 21 8:1 / /mnt/data rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "24 21 8:2 / /mnt/data/deep rw - xfs /dev/sda2 rw\n"
    "25 21 8:3 / /media/My\\040Disk rw - vfat /dev/sdb1 rw\n"
    "26 21 0:40 / /net/share rw - nfs4 server:/share rw\n"
    "27 21 0:41 / /tmp rw - tmpfs tmpfs rw\n"
    "28 27 8:4 / /tmp rw - ext4 /dev/sdc1 rw\n"
    "29 21 0:42 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "broken line\n";

// "/mnt/data/deep" gives {3, 30}, for example. Mounts that should be passed over have numbers too,
// so choosing one shows up as a wrong value and not as zeros.
std::optional<DiskSpace> numbered_stat(const std::string& mount_point) {
  static const std::map<std::string, std::uint64_t> numbers = {
      {"/", 1}, {"/mnt/data", 2}, {"/mnt/data/deep", 3}, {"/media/My Disk", 4}, {"/net/share", 5}, {"/tmp", 6},
      {"/sys/fs/cgroup", 7}, {"/proc", 8}};
  auto it = numbers.find(mount_point);
  if (it == numbers.end()) return std::nullopt;
  return DiskSpace{it->second, it->second * 10};
}

TEST(DiskSpace, TheLongestWholeComponentMountOfALocalDiskHoldsTheTarget) {
  // Ten lines go in and the malformed last one is dropped without spoiling the others.
  EXPECT_EQ(platform::mountinfo_parse(kMountinfo).size(), 9u);
  // mountinfo writes a space in a mount point as the octal escape \040, which has to be decoded
  // before paths can match.
  EXPECT_EQ(platform::mountinfo_parse(kMountinfo)[4], (platform::Mount{"/media/My Disk", "vfat"}));
  // "/mnt/database" shares letters with "/mnt/data" but not a whole component, so it falls to "/"
  // and gives {1, 10}. "/net/share/clips" passes over the nfs4 mount and also ends at "/".
  // "/tmp/x" gets 6 from the ext4 mount, not the tmpfs one. Targets that do not start with a
  // slash, even " /mnt/data", match nothing.
  struct Case {
    const char* target;
    std::uint64_t mount;  // 0: none
  } cases[] = {
      {"/mnt/data/clips", 2},   {"/mnt/data", 2},       {"/mnt/data/", 2},      {"/mnt/database", 1},
      {"/mnt/data/deep/x", 3},  {"/mnt/data/deeper", 2}, {"/media/My Disk/x", 4}, {"/media/My", 1},
      {"/net/share/clips", 1},  {"/tmp/x", 6},          {"/sys/fs/cgroup/x", 1}, {"/proc/self", 1},
      {"/", 1},                 {"/Mnt/data", 1},       {"relative/x", 0},      {" /mnt/data", 0},
      {"", 0},
  };
  // Mount 0 expects {0, 0}, the same zeros as an empty DiskSpace.
  for (const Case& c : cases)
    EXPECT_EQ(platform::disk_space_of(c.target, kMountinfo, numbered_stat), (DiskSpace{c.mount, c.mount * 10}))
        << c.target;
  // With no mounts listed, or with a mount whose numbers cannot be read, the answer is zeros as
  // well.
  EXPECT_EQ(platform::disk_space_of("/x", "", numbered_stat), DiskSpace{});
  EXPECT_EQ(platform::disk_space_of("/x", kMountinfo, [](const std::string&) { return std::optional<DiskSpace>(); }),
            DiskSpace{});
}

}  // namespace
}  // namespace qm::capture::testing

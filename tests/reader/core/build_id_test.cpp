// The game's build id from steam.inf: the keys, and the search upwards from
// the executable's folder in a real tree of folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/proc_info.h"
#include "reader/core/build_id.h"
#include "support/temp_dir.h"

namespace qm::reader {
namespace {
namespace fs = std::filesystem;

// ClientVersion wins wherever it stands in the text, even when its value is empty:
// "ClientVersion=" followed by "PatchVersion=9" gives "" and not "9". Keys are matched in their
// exact case, values lose the blanks around them, and the last line needs no line end.
TEST(SteamInf, ClientVersionElsePatchVersion) {
  struct Case {
    std::string_view text;
    std::optional<std::string> build;
  } cases[] = {
      {"ClientVersion=5942\nServerVersion=5942\nPatchVersion=1.0.0.0\n", "5942"},
      {"ClientVersion=5942\r\nPatchVersion=1.0.0.0\r\n", "5942"},
      {"PatchVersion=1.0.0.0\nClientVersion=6001\n", "6001"},
      {"ProductName=citadel\nPatchVersion=   1.2.3 \t\n", "1.2.3"},
      {"  ClientVersion= 77 \r\n", "77"},
      {"ClientVersion=\nPatchVersion=9\n", ""},
      {"ClientVersion=6100", "6100"},
      {"clientversion=1\nProductName=citadel\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(steam_inf_build_id(c.text), c.build) << c.text;
}

class BuildIdSearch : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(exe_folder_); }

  // steam.inf below `folder` (relative to the install folder).
  void steam_inf(const fs::path& folder, std::string_view text) {
    // "." puts the file at the install folder itself, "game/bin" puts one nearer to the
    // executable, in game/bin/game/citadel.
    const fs::path dir = root_ / "steamapps/common/Deadlock" / folder / "game/citadel";
    fs::create_directories(dir);
    // Opening truncates, so a second call for the same folder replaces the text. The temporary
    // stream closes at the end of the statement, before any search runs.
    std::ofstream(dir / "steam.inf", std::ios::binary) << text;
  }
  // Read as the game process sees its files; the test process stands in.
  std::string found() { return game_build_id(platform::current_pid(), exe_folder_); }

  // Must stay the first of the three: members are initialised in the order of declaration, and
  // both paths are derived from this folder.
  qm::test::TempDir dir_{"qm-build-id"};
  fs::path root_ = dir_.path();
  fs::path exe_folder_ = root_ / "steamapps/common/Deadlock/game/bin/win64";
};

TEST_F(BuildIdSearch, FoundAboveTheExecutablesFolder) {
  steam_inf(".", "ClientVersion=5942\n");
  EXPECT_EQ(found(), "5942");
  // Both files exist now, and the one nearer to the executable wins.
  steam_inf("game/bin", "PatchVersion=2.0\n");  // two levels up from win64
  EXPECT_EQ(found(), "2.0");
}

TEST_F(BuildIdSearch, AnUnusableFileSendsTheSearchToTheParent) {
  steam_inf(".", "ClientVersion=5942\n");
  // The literal is split because a hex escape takes every hex digit that follows; unsplit, the 42
  // would belong to it.
  steam_inf("game/bin", "ClientVersion=59\xff" "42\n");
  EXPECT_EQ(found(), "5942") << "not UTF-8";
  // The version line behind the newlines is valid, so only the size can rule this file out; a
  // result of "1" would mean it was read.
  steam_inf("game/bin", std::string(kSteamInfMaxBytes + 1, '\n') + "ClientVersion=1\n");
  EXPECT_EQ(found(), "5942") << "over 1 MiB";
  steam_inf("game/bin", "ProductName=citadel\n");
  EXPECT_EQ(found(), "5942") << "without a version";
  // mkfifo fails on a path that exists.
  fs::remove(root_ / "steamapps/common/Deadlock/game/bin/game/citadel/steam.inf");
  ASSERT_EQ(::mkfifo((root_ / "steamapps/common/Deadlock/game/bin/game/citadel/steam.inf").c_str(), 0600), 0);
  EXPECT_EQ(found(), "5942") << "a FIFO is passed by without waiting for a writer";
}

TEST_F(BuildIdSearch, NoneAnywhereIsUnknown) {
  EXPECT_EQ(found(), "unknown");
  // A relative path runs out of parents without reaching a root, and the search has to end there
  // as well.
  EXPECT_EQ(build_id_find("relative/folder", [](const fs::path&) { return std::nullopt; }), "unknown");
}

}  // namespace
}  // namespace qm::reader

// Finding the game among processes: the name, the Steam library that
// client.dll must come from, the user it runs as, over real fake games.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "core_support.h"
#include "fake_game/layout.h"
#include "reader/core/game_process.h"
#include "support/environment.h"

namespace qm::reader {
namespace {
namespace fs = std::filesystem;
using test::listing_of;
using test::pid_of;

std::string exe_path_of(const fake_game::FakeGame& game) {
  return (game.root() / fake_game::kInstallDir / fake_game::kGameImage.relative_path).string();
}

TEST(GameProcessFind, TheFirstGameOfTheListingIsTaken) {
  QM_START_GAME(first);
  QM_START_GAME(second);
  const auto found = game_process_find_in(listing_of({pid_of(second), pid_of(first)}));
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, (ProcessFound{pid_of(second), exe_path_of(second)}));
  EXPECT_EQ(game_process_find_in(listing_of({pid_of(first), pid_of(second)}))->pid, pid_of(first));
  EXPECT_EQ(game_process_find_in({}), std::nullopt);
}

TEST(GameProcessFind, TheNameIsTheCommandNameOrTheFirstArgumentInAnyCase) {
  QM_START_GAME(game);
  const platform::ProcessInfo real = listing_of({pid_of(game)}).at(0);
  EXPECT_EQ(real.comm, "deadlock.exe");
  auto named = [&](std::string comm, std::string arg0) {
    platform::ProcessInfo info = real;
    info.name = "wine64-preloader";
    info.comm = std::move(comm);
    info.arg0 = std::move(arg0);
    return game_process_find_in({info}).has_value();
  };
  EXPECT_TRUE(named("DeadLock.EXE", ""));
  EXPECT_TRUE(named("wine64-preload", "DEADLOCK.exe"));
  EXPECT_FALSE(named("deadlock.ex", "deadlock.exe.bak"));
  EXPECT_FALSE(named("deadlock", ""));
}

// A process of the game's name whose client.dll is not a Steam library's
// is never the game, wherever it stands in the listing.
TEST(GameProcessFind, AnImpostorOutsideASteamLibraryIsNeverTaken) {
  QM_START_GAME(impostor);
  QM_START_GAME(game);
  // The mapped files move with their folder: the impostor's client.dll now
  // lies outside any steamapps/common folder.
  fs::rename(impostor.root() / "steamapps", impostor.root() / "games");
  EXPECT_EQ(game_process_find_in(listing_of({pid_of(impostor)})), std::nullopt);
  const auto found = game_process_find_in(listing_of({pid_of(impostor), pid_of(game)}));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->pid, pid_of(game));
}

TEST(GameProcessFind, AnotherUsersGameIsNeverTaken) {
  if (::geteuid() != 0) QM_NEEDS("root") << "to start a process as another user";
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) QM_NEEDS("a user nobody") << "getpwnam(\"nobody\") found none";
  auto started = fake_game::FakeGame::start({}, {.user = "nobody"});
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(game_process_find_in(listing_of({pid_of(*started)})), std::nullopt);
}

TEST(SteamLibraryPath, OnlyFilesInsideASteamLibrary) {
  EXPECT_TRUE(steam_library_path("/home/p/.local/share/Steam/steamapps/common/Deadlock/game/citadel/bin/win64/client.dll"));
  EXPECT_TRUE(steam_library_path("/mnt/games/SteamLibrary/SteamApps/Common/Deadlock/client.dll"));
  EXPECT_FALSE(steam_library_path("/tmp/x/client.dll"));
  EXPECT_FALSE(steam_library_path("/tmp/steamapps/commonplace/client.dll"));
  EXPECT_FALSE(steam_library_path("steamapps/common/client.dll"));
}

}  // namespace
}  // namespace qm::reader

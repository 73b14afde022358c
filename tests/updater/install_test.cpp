// The installing step against real folders and real archives: the listing
// checks, the swap and its undo, the exec (recorded, or real in a child
// process), and what is refused before anything changes.
#include <sys/wait.h>
#include <unistd.h>

#include "install_fixture.h"
#include "updater/facility/installer.h"

namespace qm::updater::test {
namespace {

const std::vector<std::string> kArgs = {"/where/it/was/started", "--hidden", "two words"};

TEST(ArchiveListing, OnlyFilesAndFoldersInsideTheArchive) {
  struct Case {
    std::string line;
    std::string error;  // empty: accepted
  } cases[] = {
      {"drwxr-xr-x 0/0               0 2024-05-01 12:00 ./", ""},
      {"-rwxr-xr-x 1000/1000    123456 2024-05-01 12:00 ./quillmarsh-rarivuzaz", ""},
      {"-rw-r--r-- 0/0               3 2024-05-01 12:00 ./lib/with  two spaces", ""},
      {"-rw-r--r-- 0/0               3 2024-05-01 12:00 ./a..b/..c", ""},
      {"-rw-r--r-- 0/0               2 2024-05-01 12:00 /etc/cron.d/x", "an absolute path: /etc/cron.d/x"},
      {"-rw-r--r-- 0/0               3 2024-05-01 12:00 ../prog", "a path that leaves its folder: ../prog"},
      {"-rw-r--r-- 0/0               3 2024-05-01 12:00 ./lib/../../prog", "a path that leaves its folder: ./lib/../../prog"},
      {"-rw-r--r-- 0/0               3 2024-05-01 12:00 ./lib/..", "a path that leaves its folder: ./lib/.."},
      {"lrwxrwxrwx 0/0               0 2024-05-01 12:00 ./link -> /etc/passwd", "a symbolic link: ./link -> /etc/passwd"},
      {"hrw-r--r-- 0/0               0 2024-05-01 12:00 ./b link to ./a", "a hard link: ./b link to ./a"},
      {"crw-r--r-- 0/0             1,3 2024-05-01 12:00 ./null", "a device: ./null"},
      {"prw-r--r-- 0/0               0 2024-05-01 12:00 ./fifo", "an entry of type 'p': ./fifo"},
  };
  for (const auto& c : cases) {
    auto entries = archive_listing_parse(c.line + "\n");
    ASSERT_TRUE(entries) << c.line << ": " << entries.error();
    ASSERT_EQ(entries->size(), 1u);
    auto checked = archive_entries_check(*entries);
    if (c.error.empty()) {
      EXPECT_TRUE(checked) << c.line << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << c.line;
      EXPECT_EQ(checked.error(), "the archive holds " + c.error);
    }
  }
  EXPECT_EQ(archive_listing_parse("-rw-r--r-- 0/0 3 2024-05-01 12:00 ./x\n")->front().name, "./x");
  EXPECT_FALSE(archive_listing_parse("garbage\n"));
}

class Install : public InstallFixture {};

TEST_F(Install, TheReleaseTakesThePlaceOfTheFolderAndStartsWithTheSameArguments) {
  fs::path archive = stage_release();
  auto installed = update_install(host, false, kArgs);
  ASSERT_TRUE(installed) << installed.error().message;

  EXPECT_EQ(folders(), (std::vector<std::string>{"app", "app.old-1.0.4"}));
  EXPECT_NE(qm::test::read_file(install_dir() / kProgram).find("started-new"), std::string::npos);
  EXPECT_NE(qm::test::read_file(sibling(".old-1.0.4") / kProgram).find("started-old"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(install_dir() / kInstallMarkerName));
  ASSERT_EQ(exec_calls().size(), 1u);
  EXPECT_EQ(exec_calls()[0].program, install_dir() / kProgram);
  EXPECT_EQ(exec_calls()[0].args, kArgs);
  // The exit routine ran, and once more as the installing step's hook.
  EXPECT_EQ(shutdowns.load(), 2);
  EXPECT_EQ(markers.size(), 1u);
  EXPECT_EQ(states(), std::vector<std::string>{"installing"});
  EXPECT_EQ(statuses[0]["version"], "1.0.5");
  EXPECT_FALSE(staged());
  EXPECT_EQ(logs.matching(log::Level::Info, "installing"),
            std::vector<std::string>{fmt::format("updater: installing v1.0.5 from {}", archive.string())});
}

TEST_F(Install, AReleaseWithoutItsOwnMarkerGetsOne) {
  stage_release("unmarked", "1.0.5", kInstallMarkerName);
  ASSERT_TRUE(update_install(host, false, kArgs));
  EXPECT_TRUE(fs::is_regular_file(install_dir() / kInstallMarkerName));
}

TEST_F(Install, LeftoversOfAnEarlierAttemptDoNotStandInTheWay) {
  fs::create_directories(sibling(".new-1.0.5") / "junk");
  fs::create_directories(sibling(".old-1.0.4") / "junk");
  stage_release();
  ASSERT_TRUE(update_install(host, false, kArgs));
  EXPECT_EQ(folders(), (std::vector<std::string>{"app", "app.old-1.0.4"}));
  EXPECT_FALSE(fs::exists(sibling(".old-1.0.4") / "junk"));
}

// What an archive may not hold: nothing is unpacked, nothing is marked,
// the exit routine does not run and the running folder stays as it was.
TEST_F(Install, HostileArchivesChangeNothing) {
  fs::path outside = root / "outside";
  touch(outside);
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder)> plant;
    std::string extra;
    std::string error;
  } cases[] = {
      {"absolute path", [](const fs::path&) {}, "'" + outside.string() + "'",
       "install failed: the archive holds an absolute path: " + outside.string()},
      {"step out", [](const fs::path&) {}, std::string("--transform 's,^\\./") + kProgram + "$,../escaped,'",
       "install failed: the archive holds a path that leaves its folder: ../escaped"},
      {"symbolic link", [](const fs::path& folder) { fs::create_symlink("/etc/passwd", folder / "passwd"); }, "",
       "install failed: the archive holds a symbolic link: ./passwd -> /etc/passwd"},
      {"pipe", [](const fs::path& folder) { ::mkfifo((folder / "fifo").c_str(), 0600); }, "",
       "install failed: the archive holds an entry of type 'p': ./fifo"},
  };
  int n = 0;
  for (const auto& c : cases) {
    fs::path folder = release_folder(fmt::format("hostile-{}", n));
    c.plant(folder);
    fs::path archive = root / fmt::format("hostile-{}.tar.gz", n++);
    tar_folder(folder, archive, c.extra);
    stage(archive);
    statuses.clear();
    auto installed = update_install(host, false, kArgs);
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error().message, c.error) << c.what;
    EXPECT_FALSE(installed.error().shut_down);
    EXPECT_EQ(states(), (std::vector<std::string>{"installing", "error"})) << c.what;
    EXPECT_EQ(statuses.back()["error"], c.error);
    EXPECT_EQ(folders(), std::vector<std::string>{"app"}) << c.what;
    EXPECT_FALSE(fs::exists(root / "escaped"));
  }
  EXPECT_TRUE(markers.empty());
  EXPECT_EQ(shutdowns.load(), 0);
  EXPECT_TRUE(exec_calls().empty());
  EXPECT_NE(qm::test::read_file(install_dir() / kProgram).find("started-old"), std::string::npos);
}

TEST_F(Install, AFolderWithoutTheMarkerIsTheSystemsAndStaysUntouched) {
  stage_release();
  fs::remove(install_dir() / kInstallMarkerName);
  auto installed = update_install(host, true, kArgs);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "this installation is managed by the system; update it there");
  EXPECT_TRUE(staged());
  EXPECT_TRUE(states().empty());
  EXPECT_EQ(folders(), std::vector<std::string>{"app"});
  EXPECT_EQ(shutdowns.load(), 0);

  // A link in the marker's place does not count either, nor does a program
  // whose folder cannot be told.
  fs::create_symlink(root / "elsewhere", install_dir() / kInstallMarkerName);
  EXPECT_FALSE(install_target_of(install_dir() / kProgram));
  EXPECT_FALSE(install_target_of(""));
}

TEST_F(Install, AStagedFileChangedOnDiskIsNotUnpacked) {
  fs::path archive = stage_release();
  { std::ofstream(archive, std::ios::app) << "x"; }
  auto installed = update_install(host, false, kArgs);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "staged read: signature mismatch");
  EXPECT_EQ(states(), std::vector<std::string>{"error"});

  // Signed by another key than the program's.
  qm::test::SigningKey stranger;
  fs::path other = stage_release("other");
  stage_signed(other, stranger.feed_signature(qm::test::read_file(other)));
  installed = update_install(host, false, kArgs);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "staged read: signature mismatch");
  EXPECT_EQ(folders(), std::vector<std::string>{"app"});
  EXPECT_TRUE(exec_calls().empty());
  EXPECT_EQ(shutdowns.load(), 0);
}

TEST_F(Install, AReleaseWithoutTheProgramIsRefusedAndCleanedUp) {
  stage_release("empty", "1.0.5", kProgram);
  auto installed = update_install(host, false, kArgs);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "install failed: the release has no program quillmarsh-rarivuzaz");
  EXPECT_EQ(folders(), std::vector<std::string>{"app"});

  // Not even an archive.
  fs::path junk = root / "junk.tar.gz";
  std::ofstream(junk) << "not gzip";
  stage(junk);
  installed = update_install(host, false, kArgs);
  ASSERT_FALSE(installed);
  EXPECT_TRUE(installed.error().message.starts_with("install failed: cannot list the archive: tar exit code: 2"))
      << installed.error().message;
  EXPECT_EQ(folders(), std::vector<std::string>{"app"});
}

// A release that cannot start here, or that is another version than its
// feed announced, never takes the running one's place: the refusal says
// why, the exit routine does not run and the folder stays as it was.
TEST_F(Install, AReleaseThatDoesNotStartHereIsRefusedBeforeTheSwap) {
  struct Case {
    const char* what;
    const char* program;
    const char* error;
  } cases[] = {
      {"a missing library",
       "#!/bin/sh\necho 'quillmarsh-rarivuzaz: error while loading shared libraries: libquill.so.9: cannot open shared "
       "object file' >&2\nexit 127\n",
       "install failed: the release does not start here (exit code: 127): quillmarsh-rarivuzaz: error while loading "
       "shared libraries: libquill.so.9: cannot open shared object file"},
      {"another version", "#!/bin/sh\necho 'quillmarsh-companion 1.0.3'\n",
       "install failed: the release is not version 1.0.5: it says quillmarsh-companion 1.0.3"},
      {"no answer", "#!/bin/sh\nexit 0\n", "install failed: the release is not version 1.0.5: it says nothing"},
  };
  int n = 0;
  for (const auto& c : cases) {
    fs::path folder = release_folder(fmt::format("broken-{}", n));
    std::ofstream(folder / kProgram) << c.program;
    fs::path archive = root / fmt::format("broken-{}.tar.gz", n++);
    tar_folder(folder, archive);
    stage(archive);
    auto installed = update_install(host, false, kArgs);
    ASSERT_FALSE(installed) << c.what;
    EXPECT_EQ(installed.error().message, c.error) << c.what;
    EXPECT_FALSE(installed.error().shut_down) << c.what;
    EXPECT_EQ(shutdowns.load(), 0) << c.what;
    EXPECT_EQ(folders(), std::vector<std::string>{"app"}) << c.what;
  }
  EXPECT_TRUE(exec_calls().empty());
}

// After the exit routine a failure is undone and the running version is
// started again.
TEST_F(Install, AFailedSwapIsUndoneAndTheRunningVersionRestarts) {
  struct Case {
    const char* what;
    std::vector<int> failing_renames;  // 1-based calls that fail
    int failing_execs;                 // the first n execs fail
    std::vector<std::string> folders;
    std::vector<std::string> started;  // the programs exec'd, relative to the root
  } cases[] = {
      {"moving the folder aside", {1}, 0, {"app", "app.new-1.0.5"}, {"app/quillmarsh-rarivuzaz"}},
      {"moving the new folder in", {2}, 0, {"app", "app.new-1.0.5"}, {"app/quillmarsh-rarivuzaz"}},
      {"starting the new version", {}, 1, {"app", "app.new-1.0.5"},
       {"app/quillmarsh-rarivuzaz", "app/quillmarsh-rarivuzaz"}},
      {"moving back as well", {2, 3}, 0, {"app.new-1.0.5", "app.old-1.0.4"}, {"/proc/self/exe"}},
  };
  for (const auto& c : cases) {
    stage_release();
    int renames = 0;
    int execs_seen = 0;
    std::vector<std::string> started;
    InstallSystem system = install_system_real();
    system.rename = [&](const fs::path& from, const fs::path& to) {
      ++renames;
      if (std::find(c.failing_renames.begin(), c.failing_renames.end(), renames) != c.failing_renames.end())
        return EACCES;
      return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    };
    system.exec = [&](const fs::path& program, const std::vector<std::string>& args) -> Result<void> {
      EXPECT_EQ(args, kArgs);
      std::string shown = program.string();
      if (shown.starts_with(root.path().string())) shown = fs::relative(program, root.path()).string();
      started.push_back(shown);
      if (execs_seen++ < c.failing_execs) return Err("Exec format error");
      return {};
    };
    host.install_system = system;
    ASSERT_TRUE(update_install(host, false, kArgs)) << c.what;
    EXPECT_EQ(folders(), c.folders) << c.what;
    EXPECT_EQ(started, c.started) << c.what;
    // Put the running version back for the next case.
    fs::remove_all(sibling(".new-1.0.5"));
    if (!fs::exists(install_dir())) fs::rename(sibling(".old-1.0.4"), install_dir());
    EXPECT_NE(qm::test::read_file(install_dir() / kProgram).find("started-old"), std::string::npos) << c.what;
  }
}

TEST_F(Install, WhenNothingCanBeStartedTheFailureSaysSo) {
  stage_release();
  InstallSystem system = install_system_real();
  system.exec = [](const fs::path&, const std::vector<std::string>&) -> Result<void> { return Err("No such file"); };
  host.install_system = system;
  auto installed = update_install(host, false, kArgs);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "cannot restart the running version: No such file");
  EXPECT_TRUE(installed.error().shut_down);
  EXPECT_EQ(folders(), (std::vector<std::string>{"app", "app.new-1.0.5"}));
}

// The real exec, in a child process that the new (or the restarted)
// program replaces.
class InstallExec : public InstallFixture {
 protected:
  // Runs the install in a child and waits for whatever it became.
  int install_in_child(std::optional<InstallSystem> system) {
    host.install_system = std::move(system);
    pid_t pid = ::fork();
    if (pid == 0) {
      auto installed = update_install(host, false, kArgs);
      ::_exit(installed ? 3 : 4);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(InstallExec, TheNewProgramReplacesTheProcess) {
  stage_release();
  ASSERT_EQ(install_in_child(std::nullopt), 0);
  EXPECT_EQ(lines_of(install_dir() / "started-new"), (std::vector<std::string>{"--hidden", "two words"}));
  EXPECT_EQ(folders(), (std::vector<std::string>{"app", "app.old-1.0.4"}));
}

TEST_F(InstallExec, AfterAFailedRenameTheOldProgramReplacesTheProcess) {
  stage_release();
  InstallSystem system = install_system_real();
  auto renames = std::make_shared<int>(0);
  auto real = system.rename;
  system.rename = [renames, real](const fs::path& from, const fs::path& to) {
    return ++*renames == 2 ? EXDEV : real(from, to);
  };
  ASSERT_EQ(install_in_child(system), 0);
  EXPECT_EQ(lines_of(install_dir() / "started-old"), (std::vector<std::string>{"--hidden", "two words"}));
  EXPECT_FALSE(fs::exists(install_dir() / "started-new"));
  EXPECT_EQ(folders(), (std::vector<std::string>{"app", "app.new-1.0.5"}));
}

TEST_F(Install, TheNextStartRemovesWhatEarlierInstallsLeft) {
  fs::create_directories(sibling(".old-1.0.3") / "lib");
  fs::create_directories(sibling(".new-1.0.9"));
  fs::create_directories(root / "keep" / "precious");
  fs::create_directory_symlink(root / "keep", sibling(".old-link"));
  fs::create_directories(root / "apple");
  fs::create_directories(sibling(".backup"));
  install_leftovers_remove(*install_target_of(install_dir() / kProgram));
  EXPECT_EQ(folders(), (std::vector<std::string>{"app", "app.backup", "app.old-link", "apple"}));
  EXPECT_TRUE(fs::exists(root / "keep" / "precious"));
}

}  // namespace
}  // namespace qm::updater::test

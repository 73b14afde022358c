// How the program tells a package install from any other, and what the
// package's setup chose about reading the game, from the files as the
// package and its setup leave them.
#include "platform/installation.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "support/environment.h"
#include "support/temp_dir.h"

namespace qm::platform {
namespace {
namespace fs = std::filesystem;

TEST(PackageNote, NamesAnAbsoluteCommandAndALauncherInItsFolder) {
  const fs::path folder = "/usr/lib/quillmarsh-companion";
  struct Case {
    const char* text;
    const char* command;   // null: no package install
    const char* launcher;  // empty: none named
  } cases[] = {
      {"# Installed by the package.\ncommand=/usr/bin/quillmarsh-companion\nptrace-launcher=ptrace-launcher\n",
       "/usr/bin/quillmarsh-companion", "/usr/lib/quillmarsh-companion/ptrace-launcher"},
      {"  command = /usr/bin/q  \n", "/usr/bin/q", ""},
      {"command=bin/q\n", nullptr, ""},
      {"ptrace-launcher=ptrace-launcher\n", nullptr, ""},
      {"", nullptr, ""},
      // The launcher is a name in the folder, never a path elsewhere.
      {"command=/usr/bin/q\nptrace-launcher=../../bin/sh\n", "/usr/bin/q", ""},
      {"command=/usr/bin/q\nptrace-launcher=..\n", "/usr/bin/q", ""},
      {"command=/usr/bin/q\nptrace-launcher=/bin/sh\n", "/usr/bin/q", ""},
      {"command /usr/bin/q\n", nullptr, ""},
  };
  for (const auto& c : cases) {
    auto note = package_note_parse(c.text, folder);
    if (!c.command) {
      EXPECT_FALSE(note) << c.text;
      continue;
    }
    ASSERT_TRUE(note) << c.text;
    EXPECT_EQ(note->command, c.command) << c.text;
    EXPECT_EQ(note->ptrace_launcher, c.launcher) << c.text;
  }
}

TEST(PackageNote, OnlyTheProgramsOwnFolderCounts) {
  test::TempDir dir;
  fs::create_directories(dir / "lib");
  EXPECT_FALSE(package_install_of(dir / "lib" / "quillmarsh-companion"));
  std::ofstream(dir / kPackageNoteName) << "command=/usr/bin/quillmarsh-companion\n";
  EXPECT_FALSE(package_install_of(dir / "lib" / "quillmarsh-companion"));
  std::ofstream(dir / "lib" / kPackageNoteName) << "command=/usr/bin/quillmarsh-companion\n";
  auto found = package_install_of(dir / "lib" / "quillmarsh-companion");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->command, "/usr/bin/quillmarsh-companion");
  EXPECT_FALSE(package_install_of(""));
}

// The launcher as the package's setup leaves it: root's alone (declined),
// or started by one group (offered). Offered to a group this user is not in
// needs another user than root to look, so it is asked of a child that
// runs as nobody.
TEST(PtraceGrant, FollowsTheLaunchersGroupAndWhoAsks) {
  if (::geteuid() != 0) QM_NEEDS("root") << "only root gives a file to another group";
  test::TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  PackageInstall package{"/usr/bin/quillmarsh-companion", dir / "ptrace-launcher"};
  EXPECT_EQ(ptrace_grant_of(package).kind, PtraceGrant::Kind::Declined) << "no launcher";
  std::ofstream(package.ptrace_launcher) << "#!/bin/sh\n";
  ASSERT_EQ(::chown(package.ptrace_launcher.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(package.ptrace_launcher.c_str(), 0700), 0);
  EXPECT_EQ(ptrace_grant_of(package).kind, PtraceGrant::Kind::Declined) << "root's alone";

  // A group of its own, which no user is in: nobody's is nogroup.
  constexpr gid_t kGroup = 65530;
  ASSERT_EQ(::chown(package.ptrace_launcher.c_str(), 0, kGroup), 0);
  ASSERT_EQ(::chmod(package.ptrace_launcher.c_str(), 0750), 0);
  PtraceGrant root_sees = ptrace_grant_of(package);
  EXPECT_EQ(root_sees.kind, PtraceGrant::Kind::Granted);
  EXPECT_EQ(root_sees.group, "65530");

  auto seen_by = [&](gid_t gid) {
    pid_t child = ::fork();
    if (child == 0) {
      gid_t groups[] = {gid};
      if (::setgroups(1, groups) != 0 || ::setgid(gid) != 0 || ::setuid(65534) != 0) ::_exit(99);
      ::_exit(static_cast<int>(ptrace_grant_of(package).kind));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(seen_by(65534), static_cast<int>(PtraceGrant::Kind::OtherGroup)) << "a user outside the group";
  EXPECT_EQ(seen_by(kGroup), static_cast<int>(PtraceGrant::Kind::Granted)) << "a member";
  ASSERT_EQ(::chmod(package.ptrace_launcher.c_str(), 0700), 0);
  EXPECT_EQ(ptrace_grant_of(package).kind, PtraceGrant::Kind::Declined) << "the group's bit taken away";
}

}  // namespace
}  // namespace qm::platform

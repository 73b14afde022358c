// Opening the game for reading: the access probe, the access-denied flag,
// and a handle that outlives its process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "fake_game/fake_game.h"
#include "platform/ptrace_access.h"
#include "reader/memory/process_memory.h"
#include "reader_test_support.h"
#include "support/environment.h"

#ifndef QM_OPEN_PROBE
#error "QM_OPEN_PROBE names the probe program"
#endif

namespace qm::reader {
namespace {

using fake_game::FakeGame;
using fake_game::FakeGameOptions;
using fake_game::Layout;

// Gives back what the command wrote to standard output; its exit status is dropped. If the pipe
// cannot be opened the result is empty, which fails the caller's comparison.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

std::uint32_t pid_of(const FakeGame& game) { return static_cast<std::uint32_t>(game.pid()); }

TEST(ProcessOpenTest, AMissingProcessIsNoDenial) {
  // Stays in force if the file cannot be opened, since extracting from a failed stream leaves the
  // variable alone.
  std::uint32_t pid_max = 4194304;
  std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
  // Set beforehand, so that the flag reading false at the end shows the open cleared it.
  platform::set_game_access_denied(true);
  auto opened = game_process_open_for_read(pid_max + 1);  // a pid the kernel never hands out
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), ReaderError::open_process("No such process (errno 3)"));
  EXPECT_EQ(reader_error_display(opened.error()), "OpenProcess failed: No such process (errno 3)");
  EXPECT_FALSE(platform::game_access_denied());
}

TEST(ProcessOpenTest, AFreshHandleCountsFromZeroAndClearsTheDenial) {
  auto game = FakeGame::start();
  ASSERT_TRUE(game) << game.error();
  platform::set_game_access_denied(true);
  QM_OPEN_OR_SKIP(opened, game->pid());
  // Whatever the open itself read to check access is not part of the count.
  EXPECT_EQ(opened->reads(), 0u);
  EXPECT_EQ(opened->handle().pid(), pid_of(*game));
  EXPECT_FALSE(platform::game_access_denied());
}

TEST(ProcessOpenTest, AProtectedGameIsDeniedUntilAnOpenSucceeds) {
  if (platform::yama_ptrace_scope() >= 2)
    QM_NEEDS("Yama ptrace_scope below 2") << "at 2 and above no plain user reads a game";
  // The games and the reader run as one plain user (nobody, when we are
  // root); the guarded game admits only readers that may trace anything.
  const bool root = ::geteuid() == 0;
  if (!root && platform::has_cap_sys_ptrace())
    QM_NEEDS("root, or a user without CAP_SYS_PTRACE") << "a reader with CAP_SYS_PTRACE may read every game";
  std::optional<std::string> user;
  std::string as_user;
  // Changing from root to nobody also drops the capabilities, without which the guarded game could
  // be read after all.
  if (root) {
    user = "nobody";
    as_user = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  }
  // Not being dumpable makes the kernel refuse even a reader of the same user unless it has
  // CAP_SYS_PTRACE.
  auto guarded = FakeGame::start({}, FakeGameOptions{.non_dumpable = true, .user = user});
  ASSERT_TRUE(guarded) << guarded.error();
  auto open = FakeGame::start({}, FakeGameOptions{.user = user});
  ASSERT_TRUE(open) << open.error();
  // One probe process opens guarded, open, guarded in that order, so its flag has to go up, come
  // down on the success and go up again.
  std::string output =
      run(fmt::format("{}{} {} {} {}", as_user, QM_OPEN_PROBE, pid_of(*guarded), pid_of(*open), pid_of(*guarded)));
  EXPECT_EQ(output,
            "OpenProcess failed: Operation not permitted (errno 1) denied=1\n"
            "ok denied=0\n"
            "OpenProcess failed: Operation not permitted (errno 1) denied=1\n");
}

TEST(ProcessOpenTest, TheHandleOfAGameThatEndedReadsNothing) {
  auto game = FakeGame::start();
  ASSERT_TRUE(game) << game.error();
  QM_OPEN_OR_SKIP(memory, game->pid());
  // The word at this address holds the address itself, so one number serves as both place and
  // expected value.
  const std::uint64_t word = Layout().place("heap.rw");
  ASSERT_EQ(memory->read_u64(word), word);
  ASSERT_EQ(game->exit(), 0);
  EXPECT_EQ(error_of(memory->read_u64(word)), ReaderError::read_failed(word, 8));
  EXPECT_TRUE(memory->handle().exited());
  // A failed read counts too: one that succeeded before the exit and one that failed after it.
  EXPECT_EQ(memory->reads(), 2u);
}

TEST(ProcessOpenTest, APidTakenOverByAnotherProcessIsNeverRead) {
  auto first = FakeGame::start();
  ASSERT_TRUE(first) << first.error();
  const pid_t pid = first->pid();
  QM_OPEN_OR_SKIP(memory, pid);
  // The first game has to be gone before its pid can be given to another process.
  ASSERT_EQ(first->exit(), 0);
  // A second game under the same pid, with the same memory layout: a
  // handle that trusted the pid alone would read it.
  auto second = FakeGame::start({}, FakeGameOptions{.pid = pid});
  if (!second) QM_NEEDS("a chosen pid (CAP_SYS_ADMIN)") << second.error();
  const std::uint64_t rw = Layout().place("heap.rw");
  // A whole page as well as a single word, so both the block read and the word read are shown to
  // refuse.
  std::vector<std::uint8_t> block(fake_game::kPage);
  EXPECT_EQ(error_of(memory->read_into(rw, block)), ReaderError::read_failed(rw, block.size()));
  EXPECT_EQ(error_of(memory->read_u64(rw)), ReaderError::read_failed(rw, 8));
  // A new handle to the same pid reads the word, which proves that the memory is there and that
  // the old handle failed because it belongs to the first process.
  QM_OPEN_OR_SKIP(fresh, pid);
  EXPECT_EQ(fresh->read_u64(rw), rw);
}

}  // namespace
}  // namespace qm::reader

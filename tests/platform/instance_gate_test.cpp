#include "platform/instance_gate.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <cstring>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>

#include "fixtures/eventually.h"
#include "platform/runtime_dir.h"
#include "support/scoped_env.h"
#include "support/environment.h"
#include "support/proc_state.h"

namespace qm::platform {
namespace {
using namespace std::chrono_literals;
using test::ScopedEnv;
using test::TempDir;

// Runs `body` in a child process and returns its exit status.
template <typename F>
int in_child(F body) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Descriptors of the gate that a program we exec would inherit: the lock
// file and sockets, when they are not close-on-exec.
std::vector<std::string> inheritable_gate_fds() {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    bool gate = target.find("primary.lock") != std::string::npos || target.starts_with("socket:") ||
                target.find("inotify") != std::string::npos;
    int flags = ::fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
    if (gate && flags >= 0 && (flags & FD_CLOEXEC) == 0) out.push_back(target);
  }
  return out;
}

TEST(InstanceGate, NothingOfTheGateSurvivesAnExec) {
  // A restarted program execs itself: a lock or a listening socket it
  // inherited from its old image would make it hand over to itself. The
  // gate is used in a child, which keeps the lock of this test process
  // free for the tests that follow.
  TempDir tmp;
  InstanceGatePaths paths = instance_gate_paths_in(tmp.path());
  int status = in_child([&] {
    if (!instance_lock_acquire(paths).value_or(false)) return 2;
    auto listener = InstanceListener::open(paths);
    if (!listener) return 3;
    auto taken = std::async(std::launch::async, [&] { return listener->accept_one(); });
    if (!instance_wait_ready(paths, 2000ms) || !taken.get()) return 4;
    return inheritable_gate_fds().empty() ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "1: a descriptor of the gate is inherited by an exec";
}

TEST(InstanceGate, HandOverBytesRoundTrip) {
  HandOver original{{"/usr/bin/prog", "--hidden", "", "quillmarsh-desktop://cb?token=a b&x=\xff"}, "/home/u/dir with space"};
  auto decoded = handover_decode(handover_encode(original));
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->args, original.args);
  EXPECT_EQ(decoded->cwd, original.cwd);

  HandOver empty{{}, ""};
  auto none = handover_decode(handover_encode(empty));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->args.empty());
}

TEST(InstanceGate, MalformedHandOverIsAnError) {
  const char* cases[] = {"", "hello", "qm-handover-1\n", "qm-handover-1\n/cwd\0arg", "qm-handover-2\n/\0"};
  for (const char* bytes : cases) EXPECT_FALSE(handover_decode(bytes)) << bytes;
  std::string truncated("qm-handover-1\n/cwd\0arg", 22);
  EXPECT_FALSE(handover_decode(truncated));
}

TEST(RuntimeDir, FallsBackToAPrivateFolderUnderTemp) {
  TempDir tmp;
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  auto dir = private_runtime_dir();
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(dir->parent_path(), tmp.path());
  struct stat info {};
  ASSERT_EQ(::stat(dir->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A folder with group/other access is made private again.
  ::chmod(dir->c_str(), 0755);
  ASSERT_TRUE(private_runtime_dir());
  ::stat(dir->c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(RuntimeDir, RefusesASymlinkOrAFile) {
  TempDir tmp;
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  std::string name = "quillmarsh-companion-" + std::to_string(::geteuid());
  std::filesystem::create_directory(tmp / "elsewhere");
  std::filesystem::create_directory_symlink(tmp / "elsewhere", tmp / name);
  EXPECT_FALSE(private_runtime_dir());
  std::filesystem::remove(tmp / name);
  { std::ofstream(tmp / name) << "x"; }
  EXPECT_FALSE(private_runtime_dir());
}

TEST(RuntimeDir, UsesTheSessionRuntimeFolder) {
  TempDir tmp;
  ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.path().string());
  auto dir = private_runtime_dir();
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, tmp / "quillmarsh-companion");
}

TEST(InstanceGate, LockIsExclusiveAndDiesWithItsHolder) {
  TempDir tmp;
  InstanceGatePaths paths = instance_gate_paths_in(tmp.path());
  // A child that took the lock and died leaves the file but not the lock.
  EXPECT_EQ(in_child([&] { return instance_lock_acquire(paths).value_or(false) ? 0 : 1; }), 0);
  ASSERT_TRUE(std::filesystem::exists(paths.lock));
  auto held = instance_lock_acquire(paths);
  ASSERT_TRUE(held) << held.error();
  EXPECT_TRUE(*held);
  // Now another process cannot take it.
  std::string probe = "flock -n " + paths.lock.string() + " true";
  EXPECT_NE(std::system(probe.c_str()), 0);
}

TEST(InstanceGate, WaitReturnsOnceTheListenerAppears) {
  TempDir tmp;
  InstanceGatePaths paths = instance_gate_paths_in(tmp.path());
  EXPECT_FALSE(instance_wait_ready(paths, 50ms));

  std::promise<InstanceListener> opened;
  const pid_t waiting = test::this_thread_id();
  std::thread late([&] {
    // The listener appears once the wait has looked and found none: its
    // thread sleeps on the folder's watch (or between looks, without one).
    EXPECT_TRUE(qm::testing::eventually([&] {
      return test::sleeps_in(::getpid(), waiting, {SYS_poll, SYS_ppoll, SYS_nanosleep, SYS_clock_nanosleep});
    }));
    auto listener = InstanceListener::open(paths);
    opened.set_value(std::move(*listener));
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(instance_wait_ready(paths, 5000ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
  late.join();
  InstanceListener listener = opened.get_future().get();
  // The probe connection of the wait is no hand-over.
  auto probe = listener.accept_one();
  ASSERT_TRUE(probe) << probe.error();
  EXPECT_FALSE(probe->has_value());
}

TEST(InstanceGate, StaleSocketOfADeadListenerIsReplaced) {
  TempDir tmp;
  InstanceGatePaths paths = instance_gate_paths_in(tmp.path());
  EXPECT_EQ(in_child([&] { return InstanceListener::open(paths) ? 0 : 1; }), 0);
  ASSERT_TRUE(std::filesystem::exists(paths.socket));
  EXPECT_FALSE(instance_wait_ready(paths, 20ms));
  auto listener = InstanceListener::open(paths);
  ASSERT_TRUE(listener) << listener.error();
  EXPECT_TRUE(instance_wait_ready(paths, 20ms));
}

TEST(InstanceGate, HandsArgumentsOverAndGetsAReceipt) {
  TempDir tmp;
  ::chmod(tmp.path().c_str(), 0700);
  InstanceGatePaths paths = instance_gate_paths_in(tmp.path());
  auto listener = InstanceListener::open(paths);
  ASSERT_TRUE(listener) << listener.error();
  auto received = std::async(std::launch::async, [&] { return listener->accept_one(); });
  auto sent = instance_hand_over(paths, {{"prog", "quillmarsh-desktop://x?token=t"}, "/work"});
  EXPECT_TRUE(sent) << sent.error();
  auto got = received.get();
  ASSERT_TRUE(got && got->has_value());
  EXPECT_EQ((*got)->args, (std::vector<std::string>{"prog", "quillmarsh-desktop://x?token=t"}));
  EXPECT_EQ((*got)->cwd, "/work");
}

TEST(InstanceGate, NoHandOverIntoAFolderOthersCanEnter) {
  TempDir tmp;
  ::chmod(tmp.path().c_str(), 0755);
  InstanceGatePaths paths = instance_gate_paths_in(tmp.path());
  EXPECT_FALSE(instance_hand_over(paths, {{"prog"}, "/"}));
}

TEST(InstanceGate, PeerOfAnotherUidIsRefused) {
  if (::geteuid() != 0) QM_NEEDS("root") << "to act as another user";
  TempDir tmp;
  InstanceGatePaths paths = instance_gate_paths_in(tmp.path());
  auto listener = InstanceListener::open(paths);
  ASSERT_TRUE(listener);
  // Open the folder and the socket up, as a careless setup might.
  ::chmod(tmp.path().c_str(), 0711);
  ::chmod(paths.socket.c_str(), 0777);
  auto received = std::async(std::launch::async, [&] { return listener->accept_one(); });
  int status = in_child([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
    // Skip our own folder check to reach the socket the way a hostile peer would.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, paths.socket.c_str(), sizeof(address.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 3;
    std::string bytes = handover_encode({{"prog", "--evil"}, "/"});
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char receipt = 0;
    return ::read(fd, &receipt, 1) == 1 ? 4 : 0;
  });
  EXPECT_EQ(status, 0);
  if (status != 0) (void)instance_wait_ready(paths, 10ms);  // lets the accept return
  auto got = received.get();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "refused a hand-over from uid 65534");
}

}  // namespace
}  // namespace qm::platform

// The real program, several at once, under the desktop harness: a second
// launch hands over to the first, waits for a first instance that is still
// starting, is not blocked by what a dead instance left, and a stranger's
// hand-over is refused. The tray and the focus are driven with xdotool.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/eventually.h"
#include "platform/instance_gate.h"
#include "support/scoped_env.h"
#include "support/session_logs.h"
#include "support/environment.h"
#include "support/proc_state.h"

#ifndef QM_PROGRAM
#error "QM_PROGRAM names the program under test"
#endif

namespace qm::app::test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qm::test::ScopedEnv;
using qm::test::TempDir;
using qm::testing::eventually;

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string shell_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Every instance of a test shares one data folder and one runtime folder.
class Instances : public ::testing::Test {
 protected:
  Instances()
      : data_env_("LOCALAPPDATA", data_.path().string()),
        runtime_env_("XDG_RUNTIME_DIR", runtime_.path().string()),
        level_env_("QUILLMARSH_LOG", std::string("debug")) {}
  ~Instances() override {
    for (pid_t pid : pids_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  pid_t start(std::vector<std::string> args = {}) {
    args.insert(args.begin(), QM_PROGRAM);
    pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      std::string out = (data_.path() / ("stdout-" + std::to_string(::getpid()))).string();
      std::freopen(out.c_str(), "w", stdout);
      std::freopen(out.c_str(), "a", stderr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    pids_.push_back(pid);
    return pid;
  }

  // The exit status, or -1 when it did not end in time.
  int wait_exit(pid_t pid, std::chrono::milliseconds timeout = 60s) {
    int status = 0;
    bool ended = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout);
    if (!ended) return -1;
    std::erase(pids_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  bool alive(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

  // What an instance printed, and whether it still runs: the account of a
  // launch that never got as far as its logs say.
  std::string story(pid_t pid) {
    return "\n--- logs ---\n" + logs() + "\n--- output of " + std::to_string(pid) + (alive(pid) ? " (running)" : " (ended)") +
           " ---\n" + read_file(data_.path() / ("stdout-" + std::to_string(pid)));
  }

  // All session logs of the test's instances, concatenated.
  std::string logs() { return qm::test::session_logs(data_.path()); }
  bool logged(const std::string& text) { return logs().find(text) != std::string::npos; }
  bool wait_logged(const std::string& text, std::chrono::milliseconds timeout = 30s) {
    return eventually([&] { return logged(text); }, timeout);
  }
  std::size_t count(const std::string& text) { return qm::test::occurrences(logs(), text); }

  fs::path gate_dir() const { return runtime_.path() / "quillmarsh-companion"; }
  platform::InstanceGatePaths gate() const { return platform::instance_gate_paths_in(gate_dir()); }

  pid_t start_first() {
    pid_t first = start();
    EXPECT_TRUE(wait_logged("startup.timeline")) << logs();
    return first;
  }

  void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    EXPECT_EQ(wait_exit(pid), 0);
  }

  TempDir data_;
  TempDir runtime_;

 private:
  ScopedEnv data_env_, runtime_env_, level_env_;
  std::vector<pid_t> pids_;
};

TEST_F(Instances, ASecondLaunchHandsItsArgumentsToTheFirstAndEnds) {
  pid_t first = start_first();
  pid_t second = start({"--hidden", "quillmarsh-desktop://auth/callback?token=SECRET-TOKEN-1"});
  EXPECT_EQ(wait_exit(second), 0);
  ASSERT_TRUE(wait_logged("single-instance: second launch forwarded (argv: 3 arguments, deep link quillmarsh-desktop://)"))
      << logs();
  EXPECT_TRUE(logged("single-instance: another instance exists (possibly mid-startup); waiting for it to be ready"));
  EXPECT_TRUE(logged("single-instance: launch handed to the running instance"));
  // The second launch opened no window and its token reached no log.
  EXPECT_EQ(logs().find("SECRET-TOKEN-1"), std::string::npos);
  EXPECT_TRUE(alive(first));
  stop(first);
}

TEST_F(Instances, ALaunchWaitsForAFirstInstanceStillStarting) {
  // This test process plays the first instance, holding the lock but not
  // yet answering.
  ASSERT_TRUE(fs::create_directories(gate_dir()));
  ::chmod(gate_dir().c_str(), 0700);
  auto held = platform::instance_lock_acquire(gate());
  ASSERT_TRUE(held && *held);
  pid_t second = start({"quillmarsh-desktop://x?token=T2"});
  ASSERT_TRUE(wait_logged("waiting for it to be ready"));
  // Its main thread sleeps in the wait for the first instance (the poll on
  // the gate's folder): it has neither given up nor started on its own.
  ASSERT_TRUE(eventually([&] { return qm::test::sleeps_in(second, second, {SYS_poll, SYS_ppoll}); })) << story(second);
  EXPECT_TRUE(alive(second));
  EXPECT_FALSE(logged("startup.timeline"));

  auto listener = platform::InstanceListener::open(gate());
  ASSERT_TRUE(listener) << listener.error();
  auto received = std::async(std::launch::async, [&]() -> std::optional<platform::HandOver> {
    for (int i = 0; i < 10; ++i) {
      auto one = listener->accept_one();
      if (one && one->has_value()) return **one;
    }
    return std::nullopt;
  });
  EXPECT_EQ(wait_exit(second), 0) << logs();
  ASSERT_EQ(received.wait_for(10s), std::future_status::ready);
  auto handover = received.get();
  ASSERT_TRUE(handover);
  EXPECT_EQ(handover->args, (std::vector<std::string>{QM_PROGRAM, "quillmarsh-desktop://x?token=T2"}));
  EXPECT_EQ(handover->cwd, fs::current_path().string());
  // It went through its own start-up before it handed over.
  EXPECT_TRUE(logged("keyboard-layout cache deadlock fix v1 active"));
}

TEST_F(Instances, WhatADeadInstanceLeftDoesNotBlockAStart) {
  ASSERT_TRUE(fs::create_directories(gate_dir()));
  ::chmod(gate_dir().c_str(), 0700);
  // A lock file and a socket nobody listens on, as after a crash.
  std::string take_lock = "flock " + gate().lock.string() + " true";
  ASSERT_EQ(std::system(take_lock.c_str()), 0);
  pid_t dead = ::fork();
  if (dead == 0) ::_exit(platform::InstanceListener::open(gate()) ? 0 : 1);
  int status = 0;
  ::waitpid(dead, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(fs::exists(gate().lock) && fs::exists(gate().socket));

  pid_t first = start_first();
  EXPECT_FALSE(logged("another instance exists"));
  pid_t second = start();
  EXPECT_EQ(wait_exit(second), 0);
  EXPECT_TRUE(wait_logged("single-instance: second launch forwarded (argv: 1 argument)"));
  stop(first);
}

TEST_F(Instances, AHandOverFromAnotherUserIsRefused) {
  if (::geteuid() != 0) QM_NEEDS("root") << "to run a peer as nobody";
  pid_t first = start_first();
  // Open the folders and the socket up, as a careless setup might.
  ::chmod(runtime_.path().c_str(), 0711);
  ::chmod(gate_dir().c_str(), 0711);
  ::chmod(gate().socket.c_str(), 0777);
  std::string command = "setpriv --reuid=nobody --regid=nogroup --clear-groups " QM_INSTANCE_PEER " " +
                        gate().socket.string();
  int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the stranger's hand-over was taken or never connected";
  EXPECT_TRUE(wait_logged("single-instance: refused a hand-over from uid 65534"));
  EXPECT_FALSE(logged("second launch forwarded"));
  EXPECT_EQ(logs().find("from-a-stranger"), std::string::npos);
  stop(first);
}

TEST_F(Instances, RevealingTheWindowLeavesTheFocusWhereItWas) {
  // Another application has the keyboard focus.
  pid_t holder = ::fork();
  if (holder == 0) {
    ::execlp("xmessage", "xmessage", "-name", "qm-focus-holder", "-center", "typing here", nullptr);
    ::_exit(127);
  }
  std::string holder_window;
  ASSERT_TRUE(eventually([&] {
    holder_window = shell_output("xdotool search --classname qm-focus-holder 2>/dev/null | head -1");
    return !holder_window.empty();
  }));
  shell_output("xdotool windowactivate --sync " + holder_window + " 2>/dev/null");
  ASSERT_TRUE(eventually([&] { return shell_output("xdotool getactivewindow 2>/dev/null") == holder_window; }));

  pid_t app = start();
  // A minute, as for the other launches here: a start-up on a loaded
  // machine has been seen to take half of that.
  ASSERT_TRUE(wait_logged("revealing the main window (", 60s)) << story(app);
  std::string ours;
  ASSERT_TRUE(eventually([&] {
    ours = shell_output("xdotool search --onlyvisible --name 'Quillmarsh Rarivuzaz' 2>/dev/null | head -1");
    return !ours.empty();
  }));
  // The reveal looks at the focus again once the window is mapped; after
  // that the focus must be (or come back) where it was.
  ASSERT_TRUE(wait_logged("main window revealed; the focus checked after its mapping")) << story(app);
  EXPECT_TRUE(eventually([&] { return shell_output("xdotool getactivewindow 2>/dev/null") == holder_window; }))
      << shell_output("xdotool getactivewindow 2>/dev/null");
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  stop(app);
}

TEST_F(Instances, TrayClickOpensTheWindowAndExitEndsTheProgram) {
  pid_t tray = ::fork();
  if (tray == 0) {
    ::execlp("trayer", "trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "48",
             "--heighttype", "pixel", "--height", "32", "--SetDockType", "true", nullptr);
    ::_exit(127);
  }
  ASSERT_TRUE(eventually([] { return !shell_output("xdotool search --class trayer 2>/dev/null").empty(); }));
  pid_t app = start({"--hidden"});
  ASSERT_TRUE(wait_logged("startup.timeline"));
  EXPECT_FALSE(logged("revealing the main window"));
  ASSERT_TRUE(wait_logged("tray icon main-tray built as status-icon"));
  // The icon is usable once the tray has taken it into its panel.
  ASSERT_TRUE(eventually([] {
    return !shell_output("panel=$(xdotool search --classname panel 2>/dev/null | head -1); "
                         "[ -n \"$panel\" ] && xwininfo -tree -id \"$panel\" | grep -m1 main-tray")
                .empty();
  }));

  // A left click on the icon (the tray's only icon, at its left edge).
  shell_output("xdotool mousemove 16 16 click 1");
  ASSERT_TRUE(wait_logged("revealing the main window (")) << story(app);

  // The menu on a right click; "Exit" is its last item.
  shell_output("xdotool mousemove 16 16 click 3");
  std::string menu;
  ASSERT_TRUE(eventually([&] {
    menu = shell_output("for w in $(xdotool search --onlyvisible --classname quillmarsh-rarivuzaz 2>/dev/null); do "
                        "xprop -id \"$w\" _NET_WM_WINDOW_TYPE | grep -q POPUP_MENU && echo \"$w\"; done | head -1");
    return !menu.empty();
  }));
  // A click near the menu's bottom edge, on its last item.
  shell_output("eval $(xdotool getwindowgeometry --shell " + menu + "); "
               "xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 8)) click 1");
  EXPECT_EQ(wait_exit(app), 0) << logs();
  EXPECT_TRUE(logged("shutting down"));
  ::kill(tray, SIGKILL);
  ::waitpid(tray, nullptr, 0);
}

}  // namespace
}  // namespace qm::app::test

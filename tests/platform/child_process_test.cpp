/*
 * Exercises child processes with real programs: spawning, feeding and reading their streams,
 * waiting, killing and dropping them. Most tests start a child through the two helpers, drain its
 * output and then wait for its status; those that need a process group or an end tied to the
 * starter fill in a ChildSpec themselves. Spawning, reading and waiting report failure in their
 * result, which is checked before the value is used. The last test covers the line splitting
 * alone, without a process.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qm::platform {
namespace {
using namespace std::chrono_literals;

// By default the child reads from the null device, so it cannot wait for input, and both outputs
// are pipes ready to collect.
ChildProcess start(std::vector<std::string> argv, Stdio in = Stdio::Null, Stdio out = Stdio::Pipe,
                   Stdio err = Stdio::Pipe) {
  auto child = ChildProcess::spawn({std::move(argv), in, out, err});
  EXPECT_TRUE(child) << child.error();
  return std::move(*child);
}

ChildProcess shell(const std::string& script) { return start({"sh", "-c", script}); }

TEST(ChildProcess, CollectsBothStreamsWithoutStallingOnEither) {
  // Far more than a pipe holds goes to standard error before anything
  // reaches standard output: reading one stream to its end first would hang.
  auto child = shell("head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 200000 /dev/zero | tr '\\0' o; exit 4");
  // Both outputs exceed a pipe's usual 64 KiB on Linux. The child cannot get to standard output
  // until its 300000 bytes of errors have been drained, so collect has to serve both pipes as they
  // fill.
  auto output = child.collect();
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->err, std::string(300000, 'e'));
  EXPECT_EQ(output->out, std::string(200000, 'o'));
  // Collecting reads to the end and gives up both descriptors, which then report -1. The exit
  // status is still to be fetched by wait.
  EXPECT_EQ(child.stdout_fd(), -1);
  EXPECT_EQ(child.stderr_fd(), -1);
  auto status = child.wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text(), "exit code: 4");
  EXPECT_FALSE(status->success());
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchangedWithoutAShell) {
  // A shell would split, expand or redirect nearly every part of this text. Getting it back byte
  // for byte shows that it travelled as a single argument.
  const std::string tricky = "a b; $(touch /tmp/qm-never) `id` \"q\" 'r' | > *";
  auto child = start({"printf", "%s", tricky});
  auto output = child.collect();
  ASSERT_TRUE(output);
  EXPECT_EQ(output->out, tricky);
  EXPECT_TRUE(child.wait()->success());
}

TEST(ChildProcess, StandardInputPipeAndClose) {
  auto child = start({"cat"}, Stdio::Pipe);
  ASSERT_TRUE(child.write_stdin("first\nsecond"));
  // cat ends only when its input does, so without this close the collect below would wait for
  // ever.
  child.close_stdin();
  EXPECT_EQ(child.stdin_fd(), -1);
  auto output = child.collect();
  ASSERT_TRUE(output);
  EXPECT_EQ(output->out, "first\nsecond");
  EXPECT_TRUE(child.wait()->success());
}

TEST(ChildProcess, WritingToAChildThatClosedItsInputIsAnErrorNotASignal) {
  auto child = start({"true"}, Stdio::Pipe);
  // Waiting first makes sure the reading end is gone, so the write fails every time instead of
  // racing with the child's exit.
  ASSERT_TRUE(child.wait());
  auto written = child.write_stdin(std::string(1 << 20, 'x'));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Broken pipe");
  // A SIGPIPE that was blocked during the write but not consumed would still be pending here, and
  // would strike once unblocked.
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(ChildProcess, TheChildInheritsNoDescriptorButItsStreams) {
  // A pipe opened without close-on-exec, as libraries do: a child holding
  // its write end would keep the reader from ever seeing the end.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // The shell groups this as (first or second) and echo, so either inherited end prints the extra
  // word. The ends are closed only after the child has looked.
  auto child = shell(fmt::format("[ -e /proc/self/fd/{} ] || [ -e /proc/self/fd/{} ] && echo inherited; echo done",
                                 ends[0], ends[1]));
  auto output = child.collect();
  ::close(ends[0]);
  ::close(ends[1]);
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->out, "done\n");
  EXPECT_TRUE(child.wait()->success());
}

TEST(ChildProcess, StreamsThatAreNoPipeHaveNoDescriptor) {
  auto child = start({"sh", "-c", "echo hidden; echo hidden >&2"}, Stdio::Null, Stdio::Null, Stdio::Null);
  EXPECT_EQ(child.stdin_fd(), -1);
  EXPECT_EQ(child.stdout_fd(), -1);
  EXPECT_EQ(child.stderr_fd(), -1);
  // With no pipe to read, collect still succeeds and returns empty text.
  auto output = child.collect();
  ASSERT_TRUE(output);
  EXPECT_TRUE(output->out.empty());
  EXPECT_TRUE(child.wait()->success());
}

TEST(ChildProcess, ExitStatusTexts) {
  // The code field holds the exit code or the signal number, and signaled tells which. The shell
  // kills itself through $$, so the signal belongs to the child being waited for.
  struct Case {
    const char* script;
    bool signaled;
    int code;
    const char* text;
  } cases[] = {
      {"exit 0", false, 0, "exit code: 0"},
      {"exit 3", false, 3, "exit code: 3"},
      {"exit 255", false, 255, "exit code: 255"},
      {"kill -TERM $$", true, SIGTERM, "signal: 15"},
      {"kill -KILL $$", true, SIGKILL, "signal: 9"},
  };
  for (const auto& c : cases) {
    auto child = shell(c.script);
    auto status = child.wait();
    ASSERT_TRUE(status) << c.script;
    EXPECT_EQ(status->signaled, c.signaled) << c.script;
    EXPECT_EQ(status->code, c.code) << c.script;
    EXPECT_EQ(status->text(), c.text) << c.script;
  }
}

TEST(ChildProcess, AMissingProgramGivesTheSystemsText) {
  // The first name is looked up along PATH and the second is used as a path, and both must end in
  // the same error text.
  for (const char* program : {"qm-no-such-program", "/nonexistent/qm-program"}) {
    auto child = ChildProcess::spawn({{program}});
    ASSERT_FALSE(child) << program;
    EXPECT_EQ(child.error(), "No such file or directory") << program;
  }
  // An empty argument list names no program, so it is refused as well.
  EXPECT_FALSE(ChildProcess::spawn({{}}));
}

TEST(ChildProcess, KillEndsAWaitOnAnotherThreadAndAWaitCanTimeOut) {
  auto child = start({"sleep", "30"}, Stdio::Null, Stdio::Null, Stdio::Null);
  // The result has two layers: the outer one says whether the wait worked, the inner one is empty
  // while the child still runs.
  auto early = child.wait_for(20ms);
  ASSERT_TRUE(early);
  EXPECT_FALSE(*early);
  // The kill may come before or during the wait, and either order gives the same status.
  std::thread killer([&] { child.kill(); });
  auto status = child.wait();
  killer.join();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text(), "signal: 9");
  child.kill();  // after the end: nothing happens
  // The child has been reaped already, so the system has no status left to give and the answer
  // must come from what the object kept.
  auto again = child.wait_for(0ms);
  ASSERT_TRUE(again && *again);
  EXPECT_EQ((*again)->text(), "signal: 9");
}

TEST(ChildProcess, DroppingARunningChildKillsAndReapsIt) {
  pid_t pid;
  {
    auto child = start({"sleep", "30"}, Stdio::Null, Stdio::Null, Stdio::Null);
    pid = child.pid();
    // A pid of zero or below would make the kill below address a group of processes instead of
    // this one.
    ASSERT_GT(pid, 0);
  }
  // Reaped: the pid names no process of ours any more, not even a zombie.
  EXPECT_EQ(::kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

// Whether the process exists and is no zombie.
bool runs(pid_t pid) {
  // A missing stat entry means that the process is gone.
  FILE* stat = std::fopen(fmt::format("/proc/{}/stat", pid).c_str(), "r");
  if (stat == nullptr) return false;
  // Starting from 'Z' makes an entry that cannot be read count as not running.
  char state = 'Z';
  (void)std::fscanf(stat, "%*d %*s %c", &state);
  std::fclose(stat);
  return state != 'Z';
}

// A child in a group of its own takes what it started down with it, and a
// read of a silent child can give up when asked.
TEST(ChildProcess, AGroupOfItsOwnEndsWholeAndAQuietReadStops) {
  // The shell prints the pid of its background sleeper and then waits, so both stay alive. The
  // sleeper also holds the output pipes, so the streams would not end with the shell alone.
  ChildSpec spec{{"sh", "-c", "sleep 600 & echo $!; wait"}, Stdio::Null, Stdio::Pipe, Stdio::Pipe};
  spec.own_process_group = true;
  auto child = ChildProcess::spawn(spec);
  ASSERT_TRUE(child) << child.error();
  EXPECT_EQ(::getpgid(child->pid()), child->pid());
  char line[32] = {};
  // The read blocks until the shell has printed the pid. The zeroed buffer with one byte spared
  // keeps the text terminated, and stol stops at the line feed.
  ASSERT_GT(::read(child->stdout_fd(), line, sizeof line - 1), 0);
  const pid_t sleeper = static_cast<pid_t>(std::stol(line));
  EXPECT_EQ(::getpgid(sleeper), child->pid());

  int asked = 0;
  const auto started = std::chrono::steady_clock::now();
  // Neither process writes errors, so only the stop callback can end this read. It says no at 1, 2
  // and 3 and yes at 4, and stopping counts as success.
  ASSERT_TRUE(child->read_stderr_lines([](std::string_view) {}, [&] { return ++asked > 3; }, 20ms));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(asked, 4);

  child->kill();
  auto status = child->wait();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->signaled);
  // The sleeper was killed too: it is gone, or a zombie awaiting its reaper.
  bool ended = false;
  // The sleeper is not our child and cannot be waited for, so its state is polled for up to 500
  // times 10 ms, about five seconds.
  for (int i = 0; i < 500 && !(ended = !runs(sleeper)); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(ended) << "the sleeper still runs";
}

// A child that must end with us starts another way (fork and exec) but
// gets the same streams, group and errors as any other; the kernel ends it
// when the thread that started it ends, as it does when we are killed.
TEST(ChildProcess, AChildThatEndsWithItsStarterIsStartedAsAnyOtherAndEndsWithTheThread) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // The probe prints an extra line if the pipe's writing end was inherited. The last echo prints
  // the shell's group, with the unquoted substitution dropping ps's padding; as group leader its
  // own pid is expected.
  ChildSpec spec{{"sh", "-c",
                  fmt::format("echo out; echo err >&2; [ -e /proc/self/fd/{} ] && echo inherited; echo $(ps -o pgid= $$)",
                              ends[1])},
                 Stdio::Null, Stdio::Pipe, Stdio::Pipe};
  spec.own_process_group = true;
  spec.ends_with_starter = true;
  auto child = ChildProcess::spawn(spec);
  ::close(ends[0]);
  ::close(ends[1]);
  ASSERT_TRUE(child) << child.error();
  auto output = child->collect();
  ASSERT_TRUE(output) << output.error();
  EXPECT_EQ(output->out, fmt::format("out\n{}\n", child->pid()));
  EXPECT_EQ(output->err, "err\n");
  EXPECT_TRUE(child->wait()->success());

  // After a fork the exec fails in the child, so the error has to travel back for spawn to report
  // it here.
  ChildSpec missing{{"qm-no-such-program"}};
  missing.ends_with_starter = true;
  auto refused = ChildProcess::spawn(missing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "No such file or directory");

  // The handle is moved out of the thread because its destructor would kill the child too, with
  // the same signal 9, and hide whether the thread's end did it.
  std::optional<ChildProcess> sleeper;
  std::thread starter([&] {
    ChildSpec spec{{"sleep", "600"}, Stdio::Null, Stdio::Null, Stdio::Null};
    spec.ends_with_starter = true;
    auto started = ChildProcess::spawn(spec);
    if (started) sleeper.emplace(std::move(*started));
  });
  starter.join();
  ASSERT_TRUE(sleeper);
  auto status = sleeper->wait();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->text(), "signal: 9");
}

TEST(ChildProcess, StandardErrorLinesEndAtLineFeedsAndCarriageReturns) {
  // The pair \r\n counts as one break, so no empty line follows "[info] done". The final "last"
  // has no terminator and is still delivered when the stream ends.
  auto child = shell("printf 'frame=1\\rframe=2\\r[info] done\\r\\nlast' >&2; echo ignored");
  std::vector<std::string> lines;
  ASSERT_TRUE(child.read_stderr_lines([&](std::string_view line) { lines.emplace_back(line); }));
  EXPECT_EQ(lines, (std::vector<std::string>{"frame=1", "frame=2", "[info] done", "last"}));
  EXPECT_TRUE(child.wait()->success());
}

// A line feed right after a carriage return is swallowed even when it arrives in a later chunk:
// "a\r" then "\nb\r", an empty chunk and "\n" give just a and b. Two carriage returns are two
// breaks and give two empty lines.
TEST(LineSplitter, LinesAcrossChunkBoundaries) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  } cases[] = {
      {{"a\nb\r\nc\rd"}, {"a", "b", "c", "d"}},
      {{"a\r", "\nb\r", "", "\n"}, {"a", "b"}},
      {{"x\n\ny\n"}, {"x", "", "y"}},
      {{"\r\r"}, {"", ""}},
      {{"par", "tial"}, {"partial"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    auto sink = [&](std::string_view line) { lines.emplace_back(line); };
    for (const auto& chunk : c.chunks) splitter.feed(chunk, sink);
    // Hands over a last line without a terminator, such as "partial" from "par" and "tial". After
    // a closing line feed, or with no input, it adds nothing.
    splitter.finish(sink);
    EXPECT_EQ(lines, c.lines) << ::testing::PrintToString(c.chunks);
  }
}

}  // namespace
}  // namespace qm::platform

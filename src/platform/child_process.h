#pragma once
// Child processes of the program (ffmpeg runs, helper tools, the update
// install): started with posix_spawnp (or fork and exec, for a child that
// must end with us) from an argument vector, never through a shell, so no
// text we pass can become a command. Each standard stream of the
// child is a pipe to us, /dev/null, or ours inherited.
//
// A ChildProcess owns its child: destroying one whose child was never waited
// for kills (SIGKILL) and reaps it, so no child outlives its owner unnoticed
// and none is left a zombie.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace qm::platform {

enum class Stdio { Inherit, Null, Pipe };

struct ChildSpec {
  // argv[0] is the program: a path, or a bare name looked up on PATH.
  std::vector<std::string> argv;
  Stdio in = Stdio::Null;
  Stdio out = Stdio::Inherit;
  Stdio err = Stdio::Inherit;
  // The child leads a process group of its own, and kill() ends the whole
  // group: whatever the child starts in turn goes with it.
  bool own_process_group = false;
  // The kernel ends the child (SIGKILL) when the thread that started it
  // ends, and so when the program does, however it ends (a kill -9
  // included): for work that is worth nothing without us. The thread that
  // starts such a child must be the one that waits for it.
  bool ends_with_starter = false;
  // The child makes its files with the mask the user started us with, not
  // the program's private one (platform/private_files.h): for programs the
  // user works with beside us, whose files are theirs to share.
  bool user_file_mask = false;
};

struct ExitStatus {
  bool signaled = false;
  int code = 0;  // the exit code, or the number of the signal that ended it

  bool success() const { return !signaled && code == 0; }
  // "exit code: N", or "signal: N" for a killed child.
  std::string text() const;
};

// Called with each chunk read from one stream; a null callback discards.
using ChunkSink = std::function<void(std::string_view)>;
using LineSink = std::function<void(std::string_view)>;

class ChildProcess {
 public:
  // Starts the child. The error is the system's own text (for instance "No
  // such file or directory" for a program that is not there).
  static Result<ChildProcess> spawn(const ChildSpec& spec);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }

  // Our ends of the pipes; -1 for a stream that is no pipe or was closed.
  int stdin_fd() const { return in_; }
  int stdout_fd() const { return out_; }
  int stderr_fd() const { return err_; }

  // Writes all of `bytes` to the child's standard input. A child that has
  // closed its input gives an error, never a SIGPIPE for our process.
  Result<void> write_stdin(std::string_view bytes);
  void close_stdin();

  // Reads standard output and standard error together until both are closed
  // (streams that are no pipe count as closed), so a child never stalls on a
  // full pipe while we wait on the other one. Closes our ends at the end.
  Result<void> drain(const ChunkSink& on_stdout, const ChunkSink& on_stderr);

  // Both streams collected in full.
  struct Output {
    std::string out;
    std::string err;
  };
  Result<Output> collect();

  // Standard error as lines (see LineSplitter) until it closes; standard
  // output, when it is a pipe, is read and discarded meanwhile.
  Result<void> read_stderr_lines(const LineSink& on_line);
  // The same, but giving up as soon as `stop` answers true, which it is
  // asked at least every `every` however quiet the child is. Whether the
  // streams closed or the reading stopped, the child keeps running.
  Result<void> read_stderr_lines(const LineSink& on_line, const std::function<bool()>& stop,
                                 std::chrono::milliseconds every);

  // Sends SIGKILL, to the child's whole process group when it leads one.
  // Safe from another thread while a wait or a read runs, and after the
  // child has ended (it then does nothing).
  void kill();

  // Blocks until the child ends and reaps it.
  Result<ExitStatus> wait();
  // As wait, but gives up after `timeout`: nothing while the child still runs.
  Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds timeout);

 private:
  ChildProcess() = default;
  void release();
  Result<void> drain_until(const ChunkSink& on_stdout, const ChunkSink& on_stderr, const std::function<bool()>& stop,
                           int poll_ms);

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool own_group_ = false;
  std::optional<ExitStatus> status_;
  // Set once the child is reaped; read by kill() on any thread.
  std::atomic<bool> reaped_{false};
};

// Cuts a byte stream into lines. A line ends at '\n' or at '\r' (ffmpeg ends
// its status lines with a bare '\r' and rewrites them in place); the empty
// piece between the two bytes of "\r\n" is no line of its own.
class LineSplitter {
 public:
  void feed(std::string_view bytes, const LineSink& on_line);
  // The text after the last line end, if any.
  void finish(const LineSink& on_line);

 private:
  std::string pending_;
  bool after_cr_ = false;
};

}  // namespace qm::platform

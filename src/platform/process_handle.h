#pragma once
// Another process opened for reading its memory: the pid, held by a pidfd
// so that the pid's reuse by a new process is noticed, and a count of the
// read calls made. Bytes arrive by process_vm_readv, which honours the
// target's page protections (a page the game made inaccessible fails the
// read instead of being read anyway, as /proc/PID/mem would).
//
// A handle is shared by several reader threads without a lock; it is moved
// only before it is shared.
#include <atomic>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace qm::platform {

// One piece of a scattered read: `out.size()` bytes at `address`.
// `ok` tells afterwards whether every byte of this piece arrived.
struct ReadSpan {
  std::uint64_t address = 0;
  std::span<std::uint8_t> out;
  bool ok = false;
};

class ProcessHandle {
 public:
  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;
  ~ProcessHandle();

  std::uint32_t pid() const { return pid_; }

  // One counted read; true only when all of `out` was filled. A read the
  // kernel completes in part fails as a whole.
  bool read(std::uint64_t address, std::span<std::uint8_t> out) const;

  // Fills every span it can, with as few system calls as the kernel's
  // vector limit allows: a span that fails costs one further call for the
  // spans after it. Counts one read per system call; returns how many
  // spans were filled.
  std::size_t read_batch(std::span<ReadSpan> spans) const;

  // System calls made for reads so far, failed ones included.
  std::uint64_t reads() const { return reads_.load(); }

  // True once the process has ended. From then on every read fails, so a
  // new process that inherits the pid is never read through this handle.
  bool exited() const;

 private:
  friend struct ProcessOpener;
  ProcessHandle(std::uint32_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}

  // Whether reads may go on: cheap while the process is known alive; asks
  // the pidfd when `ask` is set.
  bool usable(bool ask) const;
  void note_failure() const;

  std::uint32_t pid_ = 0;
  int pidfd_ = -1;
  mutable std::atomic<std::uint64_t> reads_{0};
  mutable std::atomic<bool> exited_{false};
};

// Why a process could not be opened for reading: the errno and the
// system's message for it followed by " (errno N)".
struct ProcessOpenError {
  int error = 0;
  std::string text;
  // The process exists but this user may not read it (another user's,
  // made non-dumpable, or Yama forbids it).
  bool access_denied() const;
};

// Opens `pid` for reading and proves the right to read with a one-byte
// read at address 0: EFAULT means the memory is ours to read, EPERM that
// it is not, ESRCH that the process is gone.
std::expected<ProcessHandle, ProcessOpenError> process_open_for_read(std::uint32_t pid);

}  // namespace qm::platform

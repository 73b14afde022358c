#include "platform/process_handle.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "platform/file_io.h"

namespace qm::platform {
namespace {

// Reads of at least a page ask the pidfd first: they are few (blocks,
// scan chunks), and a block is where a reused pid would do harm. Small
// reads would double their cost by asking.
constexpr std::size_t kBlockRead = 4096;

// The kernel takes at most this many vectors a call (UIO_MAXIOV).
constexpr std::size_t kMaxVectors = 1024;

int pidfd_open(std::uint32_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0)); }

iovec vector_of(void* base, std::size_t size) { return iovec{base, size}; }

}  // namespace

struct ProcessOpener {
  static ProcessHandle make(std::uint32_t pid, int pidfd) { return ProcessHandle(pid, pidfd); }
};

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      reads_(other.reads_.load()),
      exited_(other.exited_.load()) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this == &other) return *this;
  if (pidfd_ >= 0) ::close(pidfd_);
  pid_ = std::exchange(other.pid_, 0);
  pidfd_ = std::exchange(other.pidfd_, -1);
  reads_.store(other.reads_.load());
  exited_.store(other.exited_.load());
  return *this;
}

ProcessHandle::~ProcessHandle() {
  if (pidfd_ >= 0) ::close(pidfd_);  // a failing close leaves nothing to do
}

bool ProcessHandle::usable(bool ask) const {
  if (exited_.load(std::memory_order_relaxed)) return false;
  if (!ask) return true;
  return !exited();
}

bool ProcessHandle::exited() const {
  if (exited_.load(std::memory_order_relaxed)) return true;
  if (pidfd_ < 0) return true;
  // A pidfd turns readable when its process ends; it never turns back.
  pollfd poll_fd{pidfd_, POLLIN, 0};
  int ready = ::poll(&poll_fd, 1, 0);
  if (ready == 0) return false;
  if (ready < 0 && errno == EINTR) return false;
  exited_.store(true, std::memory_order_relaxed);
  return true;
}

void ProcessHandle::note_failure() const {
  if (errno == ESRCH) exited_.store(true, std::memory_order_relaxed);
  else (void)exited();
}

bool ProcessHandle::read(std::uint64_t address, std::span<std::uint8_t> out) const {
  reads_.fetch_add(1);
  if (!usable(out.size() >= kBlockRead)) return false;
  iovec local = vector_of(out.data(), out.size());
  iovec remote = vector_of(reinterpret_cast<void*>(address), out.size());
  ssize_t got = ::process_vm_readv(static_cast<pid_t>(pid_), &local, 1, &remote, 1, 0);
  if (got >= 0 && static_cast<std::size_t>(got) == out.size()) return true;
  note_failure();
  return false;
}

std::size_t ProcessHandle::read_batch(std::span<ReadSpan> spans) const {
  for (ReadSpan& span : spans) span.ok = false;
  std::size_t total = 0;
  for (const ReadSpan& span : spans) total += span.out.size();
  if (spans.empty() || !usable(total >= kBlockRead)) return 0;

  std::size_t filled = 0;
  iovec local[kMaxVectors];
  iovec remote[kMaxVectors];
  std::size_t next = 0;
  while (next < spans.size()) {
    const std::size_t count = std::min(kMaxVectors, spans.size() - next);
    for (std::size_t i = 0; i < count; ++i) {
      ReadSpan& span = spans[next + i];
      local[i] = vector_of(span.out.data(), span.out.size());
      remote[i] = vector_of(reinterpret_cast<void*>(span.address), span.out.size());
    }
    reads_.fetch_add(1);
    ssize_t got = ::process_vm_readv(static_cast<pid_t>(pid_), local, count, remote, count, 0);
    if (got < 0 && errno != EFAULT) {
      // Not a bad address but a process we can no longer read.
      note_failure();
      return filled;
    }
    // The kernel stops at the first piece it cannot finish; the pieces
    // before it are whole.
    std::size_t left = got < 0 ? 0 : static_cast<std::size_t>(got);
    std::size_t i = 0;
    for (; i < count && left >= spans[next + i].out.size(); ++i) {
      left -= spans[next + i].out.size();
      spans[next + i].ok = true;
      ++filled;
    }
    next += i;
    if (i < count) ++next;  // the piece that failed; go on after it
    if (i < count && !usable(true)) return filled;
  }
  return filled;
}

bool ProcessOpenError::access_denied() const { return error == EPERM || error == EACCES; }

std::expected<ProcessHandle, ProcessOpenError> process_open_for_read(std::uint32_t pid) {
  auto failure = [](int error) { return std::unexpected(ProcessOpenError{error, system_error_text(error)}); };
  if (pid == 0 || pid > static_cast<std::uint32_t>(INT32_MAX)) return failure(ESRCH);
  int pidfd = pidfd_open(pid);
  if (pidfd < 0) return failure(errno);
  ProcessHandle handle = ProcessOpener::make(pid, pidfd);

  // Address 0 is never mapped: a process we may read answers EFAULT, one
  // we may not answers EPERM before the address is looked at.
  std::uint8_t byte = 0;
  iovec local = vector_of(&byte, 1);
  iovec remote = vector_of(nullptr, 1);
  ssize_t got = ::process_vm_readv(static_cast<pid_t>(pid), &local, 1, &remote, 1, 0);
  int error = got < 0 ? errno : 0;
  if (error != EFAULT && error != 0) return failure(error);
  // The pid may have changed hands between pidfd_open and the probe.
  if (handle.exited()) return failure(ESRCH);
  return handle;
}

}  // namespace qm::platform

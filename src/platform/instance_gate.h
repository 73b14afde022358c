#pragma once
// One running instance per user. The first instance holds an exclusive
// lock on "primary.lock" in the private runtime folder for its whole life
// (the kernel drops it when the process dies, so a crashed instance leaves
// nothing that blocks the next start) and, once it is ready, answers on the
// Unix socket "primary.sock" beside it. A later launch hands its arguments
// and working folder over that socket. Both ends check that the other side
// runs under our own uid.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.h"

namespace qm::platform {

struct InstanceGatePaths {
  std::filesystem::path lock;
  std::filesystem::path socket;
};

// The two paths inside `private_runtime_dir()`.
Result<InstanceGatePaths> instance_gate_paths();
InstanceGatePaths instance_gate_paths_in(const std::filesystem::path& dir);

// Tries to take the primary lock without waiting. True when this process
// holds it (now or from an earlier call); false while another process does.
Result<bool> instance_lock_acquire(const InstanceGatePaths& paths);

// Waits until a primary instance answers on the socket, at most `bound`.
// True when it answered; false when the time ran out.
bool instance_wait_ready(const InstanceGatePaths& paths, std::chrono::milliseconds bound);

struct HandOver {
  std::vector<std::string> args;
  std::string cwd;
};

// The bytes on the socket: a version line, then the working folder and each
// argument, each ended by a NUL byte (neither can hold one).
std::string handover_encode(const HandOver& handover);
Result<HandOver> handover_decode(std::string_view bytes);

// The listening end, owned by the primary instance.
class InstanceListener {
 public:
  // Binds under a temporary name and renames it into place, so a waiting
  // launch never connects to a socket that is not listening yet.
  static Result<InstanceListener> open(const InstanceGatePaths& paths);
  InstanceListener(InstanceListener&& other) noexcept;
  InstanceListener& operator=(InstanceListener&& other) noexcept;
  InstanceListener(const InstanceListener&) = delete;
  ~InstanceListener();

  // Waits for the next connection and reads one hand-over from it. Nothing
  // (no error) for a connection that sent no bytes: a launch probing whether
  // we are ready. A peer of another uid is refused with an error naming it.
  Result<std::optional<HandOver>> accept_one();

  // Ends a wait in accept_one, from any thread: it and every later call
  // fail.
  void interrupt();

 private:
  explicit InstanceListener(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Hands `handover` to the primary instance and waits for its receipt.
Result<void> instance_hand_over(const InstanceGatePaths& paths, const HandOver& handover,
                                std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace qm::platform

/*
 * Answers from /proc whether reading other processes is permitted, and narrows which capabilities
 * child programs inherit. ptrace_blocked combines the Yama setting with the effective capability
 * mask. The game-access flag is separate state that callers set and read.
 */
#include "platform/ptrace_access.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>

namespace qm::platform {
namespace {

constexpr int kCapSysPtrace = 19;
// Relaxed order is enough: the flag stands alone and publishes no other data.
std::atomic<bool> g_game_access_denied{false};

}  // namespace

int yama_ptrace_scope() {
  std::ifstream in("/proc/sys/kernel/yama/ptrace_scope");
  int scope = -1;
  if (!(in >> scope)) return -1;
  return scope;
}

bool has_cap_sys_ptrace() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("CapEff:")) continue;
    try {
      std::uint64_t mask = std::stoull(line.substr(7), nullptr, 16);
      // The mask has one bit per capability number: 0x80000 shifted right by 19 leaves 1.
      return (mask >> kCapSysPtrace) & 1;
    } catch (...) {
      return false;
    }
  }
  return false;
}

bool ptrace_blocked() {
  int scope = yama_ptrace_scope();
  if (scope <= 0) return false;
  // At scope 3 even the capability does not help, so it is not consulted.
  if (scope >= 3) return true;
  return !has_cap_sys_ptrace();
}

void capabilities_keep_to_self() {
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return;
  bool inheritable = false;
  for (auto& word : data) {
    inheritable = inheritable || word.inheritable != 0;
    word.inheritable = 0;
  }
  // The permitted and effective sets go back as capget returned them, so this process keeps its
  // own rights.
  if (inheritable) ::syscall(SYS_capset, &header, data);
}

bool game_access_denied() { return g_game_access_denied.load(std::memory_order_relaxed); }
void set_game_access_denied(bool denied) { g_game_access_denied.store(denied, std::memory_order_relaxed); }

}  // namespace qm::platform

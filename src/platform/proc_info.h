#pragma once
// What the program learns about processes and the machine: read from /proc,
// /etc/os-release, uname and statvfs. Every reader answers with what it could
// read; nothing here fails loudly.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

struct ProcessInfo {
  std::uint32_t pid = 0;
  std::uint32_t ppid = 0;
  // The executable's file name (from /proc/PID/exe, else the first argument
  // of the command line, else the kernel's 15-byte comm).
  std::string name;
  // The kernel's command name and the file name of the first argument: a
  // program under a Windows compatibility layer shows its own name there
  // while its executable is the layer's loader.
  std::string comm;
  std::string arg0;
  std::uint64_t rss_bytes = 0;
  // User plus system CPU time since the process started.
  std::chrono::nanoseconds cpu_time{0};
  // The file name of the program it runs, by the rule of program_path.
  std::string program;
};

// One process, or nothing when it does not exist (or vanished while read).
std::optional<ProcessInfo> process_info(std::uint32_t pid);

// The program a process runs, as one rule for every listing that names
// programs: the first argument of its command line when that ends in ".exe"
// (ASCII case ignored; the compatibility layer's loader keeps the Windows
// program's path there), else the file /proc/PID/exe links to, else the
// first argument. Nothing for a process that is gone or shows neither.
std::optional<std::string> program_path(std::uint32_t pid);
// The last component of a path, split at '/' and at '\'.
std::string_view program_file_name(std::string_view path);

// Every process the system lists; processes that vanish meanwhile are left out.
std::vector<ProcessInfo> process_list();

// Sum of the resident memory, in whole MiB per process, of every descendant
// of `root` (children, grandchildren, ...), found by walking parent ids.
std::uint64_t descendants_rss_mb(const std::vector<ProcessInfo>& table, std::uint32_t root);

// The processes named `exe_name` (ASCII case ignored) by their executable,
// their command name or their first argument, in table order. A game under
// the compatibility layer is found by the last two: its executable is the
// layer's loader.
std::vector<std::uint32_t> processes_named(const std::vector<ProcessInfo>& table, std::string_view exe_name);

// True when a process named `exe_name` as above is running.
bool process_running_named(const std::vector<ProcessInfo>& table, std::string_view exe_name);

// The user ids a process runs under (/proc/PID/status).
struct ProcessUids {
  std::uint32_t real = 0;
  std::uint32_t effective = 0;
  std::uint32_t saved = 0;
  bool operator==(const ProcessUids&) const = default;
};
std::optional<ProcessUids> process_uids(std::uint32_t pid);

// A regular file of at most `max_bytes` as the process sees it: through its
// own root, so a process inside a container or a sandbox names its files in
// its own mount namespace. Nothing when it cannot be read, is not a regular
// file or is larger.
std::optional<std::string> process_file_read(std::uint32_t pid, const std::filesystem::path& path,
                                             std::size_t max_bytes);

std::uint32_t current_pid();
std::uint32_t current_uid();
// Lowers the calling thread below normal priority; a refusal is ignored.
void lower_current_thread_priority();
unsigned logical_cpu_count();
// The processors the calling thread may run on (its affinity), at most
// logical_cpu_count(); that count when the affinity cannot be read.
unsigned usable_cpu_count();
// Distinct (package, core) pairs; 0 when the topology cannot be read.
unsigned physical_core_count();

struct MemoryInfo {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};
MemoryInfo memory_info();

struct DiskInfo {
  std::string mount_point;
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};
// Mounted file systems that hold data (pseudo file systems left out), in
// mount-table order, each mount point once.
std::vector<DiskInfo> disk_list();

// PRETTY_NAME of /etc/os-release (else NAME and VERSION), or empty.
std::string os_long_version();
// The kernel release from uname, or empty.
std::string kernel_version();

}  // namespace qm::platform

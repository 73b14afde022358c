/*
 * Answers questions about processes, processors, memory, disks and the system's version by parsing
 * the text files Linux offers, mostly under /proc. Process facts start in process_info, whose
 * parse_stat combines the stat line with the exe link and the first argument; process_list gathers
 * these into a table, which descendants_rss_mb and processes_named then work on without touching
 * /proc again. Where a source cannot be read, the result is an empty, zero or default value
 * instead of an error.
 */
#include "platform/proc_info.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <map>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "platform/file_io.h"
#include "util/text.h"

namespace qm::platform {
namespace {

// The whole text must be a number that fits T: "12a", an empty text and a value too large fail
// alike, and out is then left as it was.
template <typename T>
bool parse_number(std::string_view text, T& out) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// The file /proc/PID/exe links to, without the mark of a replaced file.
std::string exe_target(std::uint32_t pid) {
  char buffer[4096];
  ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer - 1);
  // Kernel threads have no program file, and the links of other users' processes may be closed to
  // us; both give an empty text.
  if (n <= 0) return {};
  std::string_view target(buffer, static_cast<std::size_t>(n));
  constexpr std::string_view kDeleted = " (deleted)";
  if (ends_with(target, kDeleted)) target.remove_suffix(kDeleted.size());
  return std::string(target);
}

std::string first_argument(std::uint32_t pid) {
  auto cmdline = read_text_file("/proc/" + std::to_string(pid) + "/cmdline");
  if (!cmdline || cmdline->empty()) return {};
  // The arguments are separated by NUL characters, so building the string from c_str() stops after
  // the first one.
  return std::string(cmdline->c_str());
}

// A program under the Windows compatibility layer runs as the layer's
// loader, which keeps the Windows program's own path as the first argument.
std::string choose_program(std::string exe, std::string arg) {
  constexpr std::string_view kWindowsProgram = ".exe";
  bool windows_program = arg.size() >= kWindowsProgram.size() &&
                         iequals_ascii(std::string_view(arg).substr(arg.size() - kWindowsProgram.size()), kWindowsProgram);
  // With a loader as exe and C:\Games\Play.EXE as arg, the result is arg, since case is ignored.
  // An empty exe falls back to arg, which may be empty too.
  if (windows_program || exe.empty()) return arg;
  return exe;
}

long clock_ticks() {
  static const long ticks = [] {
    long value = ::sysconf(_SC_CLK_TCK);
    // The fallback also keeps parse_stat from dividing by zero or a negative rate.
    return value > 0 ? value : 100;
  }();
  return ticks;
}

long page_size() {
  static const long size = [] {
    long value = ::sysconf(_SC_PAGESIZE);
    return value > 0 ? value : 4096;
  }();
  return size;
}

// Parses /proc/PID/stat. The comm sits in parentheses and may itself hold
// blanks and parentheses, so the fields are counted from the last ')'.
std::optional<ProcessInfo> parse_stat(std::uint32_t pid, std::string_view stat) {
  std::size_t open = stat.find('(');
  // For "42 (a) b) S 1" the last parenthesis is the one after b, which gives the comm "a) b" and
  // leaves "S 1" to be split.
  std::size_t close = stat.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  std::string_view comm = stat.substr(open + 1, close - open - 1);
  std::vector<std::string_view> fields;
  std::string_view rest = stat.substr(close + 1);
  while (!rest.empty()) {
    std::size_t start = rest.find_first_not_of(" \n");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    std::size_t end = rest.find_first_of(" \n");
    // For the last field end is npos, and substr then takes all that is left.
    fields.push_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  // fields[0] is the state (field 3 of the file); ppid is field 4, utime 14,
  // stime 15, rss 24.
  if (fields.size() < 22) return std::nullopt;
  ProcessInfo info;
  info.pid = pid;
  std::uint64_t utime = 0, stime = 0;
  std::int64_t rss_pages = 0;
  // An index here is the file's field number less 3, as pid and comm are cut off before the split:
  // utime, field 14, is fields[11]. The highest one used is 21, hence the minimum of 22 above.
  if (!parse_number(fields[1], info.ppid) || !parse_number(fields[11], utime) || !parse_number(fields[12], stime) ||
      !parse_number(fields[21], rss_pages))
    return std::nullopt;
  info.rss_bytes = rss_pages > 0 ? static_cast<std::uint64_t>(rss_pages) * static_cast<std::uint64_t>(page_size()) : 0;
  std::uint64_t ticks = utime + stime;
  // At 100 ticks a second one tick is 10,000,000 ns, so 250 ticks make 2.5 s. Dividing first keeps
  // the product far smaller than ticks times a billion would be.
  info.cpu_time = std::chrono::nanoseconds(static_cast<std::int64_t>(ticks * (1'000'000'000ULL / clock_ticks())));
  info.comm = std::string(comm);
  std::string exe = exe_target(pid);
  std::string arg = first_argument(pid);
  info.arg0 = std::string(program_file_name(arg));
  info.name = std::string(program_file_name(exe));
  // The comm comes last because the kernel cuts it to 15 characters; it still names kernel
  // threads, which have neither exe nor arguments.
  if (info.name.empty()) info.name = info.arg0.empty() ? info.comm : info.arg0;
  // Differs from name for a Windows program, where name is the loader's. The moves come last
  // because exe and arg are used above.
  info.program = std::string(program_file_name(choose_program(std::move(exe), std::move(arg))));
  return info;
}

// The types disk_list leaves out. They are matched whole, so a fuse type not named here still
// counts as a disk.
const std::set<std::string, std::less<>>& pseudo_file_systems() {
  static const std::set<std::string, std::less<>> names = {
      "proc",      "sysfs",      "devtmpfs", "devpts",  "tmpfs",     "cgroup",  "cgroup2",     "securityfs",
      "pstore",    "debugfs",    "tracefs",  "mqueue",  "hugetlbfs", "configfs", "fusectl",    "binfmt_misc",
      "autofs",    "bpf",        "nsfs",     "ramfs",   "rpc_pipefs", "efivarfs", "selinuxfs", "squashfs",
      "fuse.gvfsd-fuse", "fuse.portal", "nfsd"};
  return names;
}

// /proc/mounts escapes blanks and a few other bytes as \ooo.
std::string unescape_mount_field(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs three octal digits after the backslash: \040 gives 0 * 64 + 4 * 8 + 0 = 32,
    // a blank. Anything else is copied as it stands.
    bool octal = text[i] == '\\' && i + 3 < text.size();
    for (std::size_t k = 1; octal && k <= 3; ++k) octal = text[i + k] >= '0' && text[i + k] <= '7';
    if (octal) {
      out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

// Nothing comes back when the process has ended. It can also end between this read and those of
// its exe and cmdline, which then leave their names empty.
std::optional<ProcessInfo> process_info(std::uint32_t pid) {
  auto stat = read_text_file("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  return parse_stat(pid, *stat);
}

// The full path, where ProcessInfo::program holds just the file name; nothing when neither exe nor
// first argument can be read.
std::optional<std::string> program_path(std::uint32_t pid) {
  std::string path = choose_program(exe_target(pid), first_argument(pid));
  if (path.empty()) return std::nullopt;
  return path;
}

std::string_view program_file_name(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::vector<ProcessInfo> process_list() {
  std::vector<ProcessInfo> out;
  DIR* dir = ::opendir("/proc");
  if (!dir) return out;
  while (dirent* entry = ::readdir(dir)) {
    std::uint32_t pid = 0;
    if (!parse_number(std::string_view(entry->d_name), pid) || pid == 0) continue;
    // A process that ended since readdir listed it is left out.
    if (auto info = process_info(pid)) out.push_back(std::move(*info));
  }
  ::closedir(dir);
  return out;
}

// Each process climbs its chain of parents until it meets root, id 0 or a parent missing from the
// table. Root's own memory is not counted.
std::uint64_t descendants_rss_mb(const std::vector<ProcessInfo>& table, std::uint32_t root) {
  std::unordered_map<std::uint32_t, std::uint32_t> parent;
  for (const ProcessInfo& p : table) parent[p.pid] = p.ppid;
  std::uint64_t total = 0;
  for (const ProcessInfo& p : table) {
    if (p.pid == root) continue;
    // Walk up at most the table's size: a cycle from recycled ids cannot spin.
    std::uint32_t at = p.ppid;
    for (std::size_t steps = 0; steps <= table.size() && at != 0; ++steps) {
      if (at == root) {
        // Each size is rounded down to whole MiB before it is added: two children of 1.5 MiB each
        // add 2, not 3.
        total += p.rss_bytes >> 20;
        break;
      }
      auto it = parent.find(at);
      if (it == parent.end()) break;
      at = it->second;
    }
  }
  return total;
}

// The three names cover different cases: name is the program file, comm may be cut short or set by
// the process, and arg0 finds a Windows program behind its loader. A process that matches on
// several is still listed once.
std::vector<std::uint32_t> processes_named(const std::vector<ProcessInfo>& table, std::string_view exe_name) {
  std::vector<std::uint32_t> pids;
  for (const ProcessInfo& p : table)
    if (iequals_ascii(p.name, exe_name) || iequals_ascii(p.comm, exe_name) || iequals_ascii(p.arg0, exe_name))
      pids.push_back(p.pid);
  return pids;
}

bool process_running_named(const std::vector<ProcessInfo>& table, std::string_view exe_name) {
  return !processes_named(table, exe_name).empty();
}

std::optional<ProcessUids> process_uids(std::uint32_t pid) {
  auto status = read_text_file("/proc/" + std::to_string(pid) + "/status");
  if (!status) return std::nullopt;
  std::istringstream lines(*status);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("Uid:")) continue;
    // Skips "Uid:" and reads the first three numbers; the fourth, the file-system id, is not
    // needed.
    std::istringstream values(line.substr(4));
    ProcessUids uids;
    if (values >> uids.real >> uids.effective >> uids.saved) return uids;
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> process_file_read(std::uint32_t pid, const std::filesystem::path& path,
                                             std::size_t max_bytes) {
  // /proc/PID/root is the file system as that process sees it, which differs from ours inside a
  // container. relative_path matters: joining an absolute path with / would throw away the whole
  // prefix and read our own file.
  const std::filesystem::path seen = std::filesystem::path("/proc") / std::to_string(pid) / "root" / path.relative_path();
  auto bytes = read_file_bounded(seen, {.max_bytes = max_bytes, .regular_only = true});
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::uint32_t current_pid() { return static_cast<std::uint32_t>(::getpid()); }
std::uint32_t current_uid() { return static_cast<std::uint32_t>(::getuid()); }

void lower_current_thread_priority() {
  // On Linux a nice value set on a thread id applies to that thread alone.
  auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  // A nice value of -1 is valid and looks like getpriority's failure, so errno has to be cleared
  // first to tell them apart.
  errno = 0;
  int current = ::getpriority(PRIO_PROCESS, tid);
  // Higher means less urgent, and 19 is the limit: 0 becomes 5, 16 becomes 19.
  if (errno == 0) (void)::setpriority(PRIO_PROCESS, tid, std::min(current + 5, 19));
}

unsigned logical_cpu_count() {
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

// Counts the processors the calling thread may run on: with 16 online and an affinity mask of 4,
// the result is 4.
unsigned usable_cpu_count() {
  const unsigned online = logical_cpu_count();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return online;
  const auto count = static_cast<unsigned>(CPU_COUNT(&allowed));
  // A count of zero or above the online number gives way to that number; when the online number is
  // unknown, a nonzero count stands.
  return count == 0 || (online != 0 && count > online) ? online : count;
}

unsigned physical_core_count() {
  auto text = read_text_file("/proc/cpuinfo");
  if (!text) return 0;
  // Hardware threads of one core share the pair of package and core id, so the set keeps one entry
  // for them: 2 packages of 4 cores with 2 threads each list 16 processors and give 8.
  std::set<std::pair<std::string, std::string>> cores;
  std::istringstream in(*text);
  std::string line, physical, core;
  bool any_processor = false;
  auto flush = [&] {
    if (any_processor) cores.insert({physical, core});
    physical.clear();
    core.clear();
    any_processor = false;
  };
  while (std::getline(in, line)) {
    if (trim(line).empty()) {
      flush();
      continue;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string_view key = trim(std::string_view(line).substr(0, colon));
    std::string_view value = trim(std::string_view(line).substr(colon + 1));
    if (key == "processor") {
      any_processor = true;
      // The processor line comes before any core id in its block, so a real core id replaces this
      // stand-by name further down.
      if (core.empty()) core = "cpu" + std::string(value);  // no topology: count logical cpus
    } else if (key == "physical id") {
      physical = value;
    } else if (key == "core id") {
      core = value;
    }
  }
  // Counts a last block with no blank line after it; after a blank line this adds nothing, since
  // any_processor is false again.
  flush();
  return static_cast<unsigned>(cores.size());
}

MemoryInfo memory_info() {
  MemoryInfo info;
  auto text = read_text_file("/proc/meminfo");
  if (!text) return info;
  std::istringstream in(*text);
  std::string key;
  std::uint64_t kib = 0;
  std::string unit;
  while (in >> key >> kib) {
    // Drops the rest of the line, which is the unit or, for plain counts, nothing, so that the
    // next read starts at a key.
    std::getline(in, unit);
    if (key == "MemTotal:") info.total_bytes = kib * 1024;
    else if (key == "MemAvailable:") info.available_bytes = kib * 1024;
  }
  return info;
}

std::vector<DiskInfo> disk_list() {
  std::vector<DiskInfo> out;
  auto text = read_text_file("/proc/self/mounts");
  if (!text) return out;
  std::set<std::string> seen;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, mount, type;
    if (!(fields >> device >> mount >> type)) continue;
    if (pseudo_file_systems().count(type)) continue;
    std::string point = unescape_mount_field(mount);
    // The first line for a mount point wins; later mounts on the same path are skipped.
    if (!seen.insert(point).second) continue;
    struct statvfs vfs {};
    if (::statvfs(point.c_str(), &vfs) != 0) continue;
    // statvfs counts blocks in units of f_frsize; f_bsize stands in where a file system reports
    // zero there.
    std::uint64_t frsize = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    DiskInfo disk{point, static_cast<std::uint64_t>(vfs.f_blocks) * frsize,
                  static_cast<std::uint64_t>(vfs.f_bavail) * frsize};
    if (disk.total_bytes == 0) continue;
    out.push_back(std::move(disk));
  }
  return out;
}

std::string os_long_version() {
  auto text = read_text_file("/etc/os-release");
  if (!text) text = read_text_file("/usr/lib/os-release");
  if (!text) return {};
  std::map<std::string, std::string> values;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t eq = line.find('=');
    if (eq == std::string::npos || line.starts_with('#')) continue;
    std::string value = line.substr(eq + 1);
    // Strips one matching pair of quotes; the length check keeps a lone quote from being taken for
    // both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  // Without a PRETTY_NAME, NAME and VERSION are joined by a blank, or whichever of them is present
  // stands alone.
  if (auto it = values.find("PRETTY_NAME"); it != values.end() && !it->second.empty()) return it->second;
  std::string name = values["NAME"], version = values["VERSION"];
  if (name.empty()) return version;
  return version.empty() ? name : name + " " + version;
}

std::string kernel_version() {
  struct utsname names {};
  if (::uname(&names) != 0) return {};
  return names.release;
}

}  // namespace qm::platform

/*
 * Finds the free and total space of the local disk under a path. The mountinfo text is parsed into
 * mounts, the deepest local one that holds the path is picked, and its mount point is handed to
 * statvfs. A step that fails yields a zeroed DiskSpace rather than an error.
 */
#include "platform/disk_space.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qm::platform {
namespace {

// Types are compared by their full name, so a FUSE type that is in neither list counts as a local
// disk.
constexpr std::array<std::string_view, 8> kNetworkTypes = {"nfs",  "nfs4", "cifs", "smb3",
                                                           "smbfs", "fuse.sshfs", "9p", "ceph"};
constexpr std::array<std::string_view, 22> kPseudoTypes = {
    "proc",      "sysfs",    "cgroup",     "cgroup2",    "devpts",  "devtmpfs", "securityfs", "debugfs",
    "tracefs",   "mqueue",   "bpf",        "pstore",     "configfs", "fusectl", "hugetlbfs",  "autofs",
    "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",     "selinuxfs", "fuse.gvfsd-fuse"};

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// mountinfo writes space, tab, newline and backslash as "\ooo".
std::string unescape_octal(std::string_view field) {
  // One pass, so decoded text is not decoded again: "\040" gives 0*64 + 4*8 + 0 = 32, a space,
  // while "\134040" gives the four characters "\040". A backslash without three octal digits after
  // it is copied as it stands.
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const bool octal = field[i] == '\\' && i + 4 <= field.size() && is_octal(field[i + 1]) &&
                       is_octal(field[i + 2]) && is_octal(field[i + 3]);
    if (octal) {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The optional fields vary in number, so the type is located from the "-" that ends them, searched
// from word 6 on. In "36 35 8:1 / /mnt/a rw shared:1 - ext4 /dev/sda1 rw" the "-" is word 7 and
// the type word 8.
std::optional<Mount> mountinfo_line_parse(const std::string& line) {
  std::istringstream fields(line);
  std::vector<std::string> words{std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
  // id, parent, device, root, mount point, options, optional fields, "-", type, source, super options
  auto separator = std::find(words.begin() + std::min<std::size_t>(words.size(), 6), words.end(), "-");
  if (words.size() < 7 || separator == words.end() || separator + 1 == words.end()) return std::nullopt;
  return Mount{unescape_octal(words[4]), unescape_octal(*(separator + 1))};
}

// "/media/disk" does not hold "/media/disk2/a", because the character after the prefix is '2' and
// not '/'. The root needs its own case, since it already ends in that slash.
bool component_prefix(std::string_view mount_point, std::string_view target) {
  if (mount_point == "/") return true;
  if (!target.starts_with(mount_point)) return false;
  return target.size() == mount_point.size() || target[mount_point.size()] == '/';
}

}  // namespace

std::vector<Mount> mountinfo_parse(std::string_view text) {
  std::vector<Mount> out;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);)
    if (auto mount = mountinfo_line_parse(line)) out.push_back(std::move(*mount));
  return out;
}

bool mount_is_local_disk(std::string_view fs_type) {
  return std::ranges::find(kNetworkTypes, fs_type) == kNetworkTypes.end() &&
         std::ranges::find(kPseudoTypes, fs_type) == kPseudoTypes.end();
}

std::optional<Mount> mount_holding(const std::vector<Mount>& mounts, std::string_view target) {
  if (!target.starts_with('/')) return std::nullopt;
  const Mount* best = nullptr;
  for (const Mount& mount : mounts) {
    if (!mount_is_local_disk(mount.fs_type) || !mount.mount_point.starts_with('/')) continue;
    if (!component_prefix(mount.mount_point, target)) continue;
    if (!best || mount.mount_point.size() >= best->mount_point.size()) best = &mount;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<DiskSpace> disk_stat(const std::string& mount_point) {
  struct statvfs info{};
  if (::statvfs(mount_point.c_str(), &info) != 0) return std::nullopt;
  // statvfs counts blocks in units of f_frsize; f_bsize stands in when that is 0. Both factors are
  // 64 bits wide, so large disks do not overflow the product.
  const std::uint64_t block = info.f_frsize ? info.f_frsize : info.f_bsize;
  return DiskSpace{static_cast<std::uint64_t>(info.f_bfree) * block, static_cast<std::uint64_t>(info.f_blocks) * block};
}

DiskSpace disk_space_of(std::string_view target, std::string_view mountinfo_text, const DiskStat& stat) {
  auto mount = mount_holding(mountinfo_parse(mountinfo_text), target);
  if (!mount) return {};
  return stat(mount->mount_point).value_or(DiskSpace{});
}

DiskSpace disk_space_of(std::string_view target) {
  // If this cannot be opened the text is empty, no mount is found and the result is zeros.
  std::ifstream in("/proc/self/mountinfo");
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  return disk_space_of(target, text, disk_stat);
}

}  // namespace qm::platform

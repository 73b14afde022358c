#pragma once
// The free and total space of the local disk that holds a folder. The disks
// are the mounts of /proc/self/mountinfo that hold local files: network
// file systems and the kernel's pseudo ones are left out, tmpfs and overlay
// (a container's root) are kept.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

struct Mount {
  std::string mount_point;  // escapes decoded ("\040" is a space)
  std::string fs_type;
  bool operator==(const Mount&) const = default;
};

struct DiskSpace {
  std::uint64_t available_bytes = 0;  // every free block, whoever may use it
  std::uint64_t total_bytes = 0;
  bool operator==(const DiskSpace&) const = default;
};

// The mounts of mountinfo text in listing order; lines that do not read are
// skipped.
std::vector<Mount> mountinfo_parse(std::string_view text);

// False for network file systems (nfs, nfs4, cifs, smb3, smbfs, fuse.sshfs,
// 9p, ceph) and pseudo ones (proc, sysfs, cgroup, devpts, ...).
bool mount_is_local_disk(std::string_view fs_type);

// The local mount holding `target`: the longest mount point that is a prefix
// of it by whole path components (case matters, "/" holds every absolute
// path); the last listed among equals, which is the visible over-mount.
// Nothing for a relative target.
std::optional<Mount> mount_holding(const std::vector<Mount>& mounts, std::string_view target);

// statvfs of a mount point; nothing when it fails.
using DiskStat = std::function<std::optional<DiskSpace>(const std::string& mount_point)>;
std::optional<DiskSpace> disk_stat(const std::string& mount_point);

// Zeros when no local mount holds the target or its statvfs fails.
DiskSpace disk_space_of(std::string_view target, std::string_view mountinfo_text, const DiskStat& stat);
// The same over this process's mountinfo and the real statvfs.
DiskSpace disk_space_of(std::string_view target);

}  // namespace qm::platform

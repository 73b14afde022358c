/*
 * Reads whole files and replaces them through a temporary file. The bounded read works on a raw
 * descriptor so that it can check the file type, cap the size and report errno; the other
 * functions use streams.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace qm::platform {
namespace fs = std::filesystem;

std::optional<std::string> read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

std::string system_error_text(int error) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may be a static string and not `buffer`, so only
  // the returned pointer is used.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return fmt::format("{} (errno {})", text, error);
}

std::expected<std::string, int> read_file_bounded(const fs::path& path, FileReadLimits limits) {
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | (limits.regular_only ? O_NONBLOCK : 0);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) return std::unexpected(errno);
  // `error` is passed by value, so errno is read before close can change it.
  auto fail = [fd](int error) {
    ::close(fd);
    return std::unexpected(error);
  };
  if (limits.regular_only) {
    struct stat info {};
    // Checks the descriptor, not the path, so the file tested is the one that is read.
    if (::fstat(fd, &info) != 0) return fail(errno);
    if (!S_ISREG(info.st_mode)) return fail(EINVAL);
  }
  // Files under /proc report no size: read to the end, whatever fstat says.
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(errno);
    if (got == 0) break;
    // The subtraction cannot wrap, as `bytes` never grows past the limit. With a limit of 100000,
    // a first read of 65536 leaves 34464; a file of exactly the limit passes.
    if (static_cast<std::size_t>(got) > limits.max_bytes - bytes.size()) return fail(EFBIG);
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

Result<void> write_file_replacing(const fs::path& path, std::string_view text) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return Errf("cannot create {}: {}", path.parent_path().string(), ec.message());
  fs::path temp = path;
  temp += fmt::format(".tmp-{}", ::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushed before the test, so that a write error such as a full disk shows up here and the old
    // file stays in place.
    out.flush();
    if (!out) {
      fs::remove(temp, ec);
      return Errf("cannot write {}", temp.string());
    }
  }
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return Errf("cannot write {}: {}", path.string(), ec.message());
  }
  return {};
}

}  // namespace qm::platform

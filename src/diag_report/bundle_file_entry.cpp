#include "diag_report/bundle_file_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "telemetry/scrub.h"
#include "util/utf8.h"

namespace qm::diag {
namespace {

constexpr std::size_t kPiece = 1 << 20;

// Reads up to `size` bytes at the file's current place; short only at its end.
ssize_t read_some(int fd, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, into, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// The length of the file when it is UTF-8 throughout; nothing when it is not
// or cannot be read. A character cut by a piece's end is checked with the next.
std::optional<std::uint64_t> utf8_length(int fd) {
  std::vector<char> buffer(kPiece + 4);
  std::size_t carried = 0;
  std::uint64_t length = 0;
  for (;;) {
    const ssize_t got = read_some(fd, buffer.data() + carried, kPiece);
    if (got < 0) return std::nullopt;
    if (got == 0) {
      if (!utf8_valid(std::string_view(buffer.data(), carried))) return std::nullopt;
      return length;
    }
    length += static_cast<std::uint64_t>(got);
    const std::size_t filled = carried + static_cast<std::size_t>(got);
    // Up to the last byte that starts a character, which may be incomplete.
    std::size_t whole = filled;
    for (std::size_t back = 0; back < 4 && whole > 0; ++back) {
      --whole;
      if ((static_cast<unsigned char>(buffer[whole]) & 0xC0) != 0x80) break;
    }
    if (!utf8_valid(std::string_view(buffer.data(), whole))) return std::nullopt;
    carried = filled - whole;
    std::memmove(buffer.data(), buffer.data() + whole, carried);
  }
}

// The entry's source: libzip asks for bytes while it writes the archive.
struct FileSource {
  int fd = -1;
  std::uint64_t length = 0;  // what was checked when the entry was added
  std::string api_key_prefix;
  std::uint64_t read = 0;
  std::optional<telemetry::ScrubStream> scrub;
  std::vector<char> piece;
  std::string ready;  // scrubbed text not yet handed over
  std::size_t handed = 0;
  bool finished = false;
  zip_error_t error;

  ~FileSource() {
    if (fd >= 0) ::close(fd);
    zip_error_fini(&error);
  }

  bool open() {
    if (::lseek(fd, 0, SEEK_SET) != 0) return failed();
    read = 0;
    scrub.emplace(api_key_prefix);
    piece.resize(kPiece);
    ready.clear();
    handed = 0;
    finished = false;
    return true;
  }

  // The buffers go as soon as the entry is written: the archive's other
  // sources stay open until it is closed.
  void close() {
    scrub.reset();
    std::vector<char>().swap(piece);
    std::string().swap(ready);
    handed = 0;
  }

  bool failed() {
    zip_error_set(&error, ZIP_ER_READ, errno);
    return false;
  }

  // Fills `ready` with at least `wanted` bytes, or to the end of the file.
  bool fill(std::size_t wanted) {
    if (ready.size() - handed < wanted) {  // more is needed: what was handed over goes
      ready.erase(0, handed);
      handed = 0;
    }
    while (!finished && ready.size() - handed < wanted) {
      const std::size_t left = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length - read));
      const ssize_t got = left ? read_some(fd, piece.data(), left) : 0;
      if (got < 0) return failed();
      read += static_cast<std::uint64_t>(got);
      scrub->feed(std::string_view(piece.data(), static_cast<std::size_t>(got)), ready);
      if (got == 0 || read == length) {
        scrub->finish(ready);
        finished = true;
      }
    }
    return true;
  }

  zip_int64_t hand_over(void* data, zip_uint64_t size) {
    if (!fill(static_cast<std::size_t>(std::min<zip_uint64_t>(size, kPiece)))) return -1;
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(size), ready.size() - handed);
    std::memcpy(data, ready.data() + handed, count);
    handed += count;
    return static_cast<zip_int64_t>(count);
  }
};

zip_int64_t file_source_call(void* state, void* data, zip_uint64_t size, zip_source_cmd_t command) {
  auto* source = static_cast<FileSource*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN: return source->open() ? 0 : -1;
    case ZIP_SOURCE_READ: return source->hand_over(data, size);
    case ZIP_SOURCE_CLOSE: source->close(); return 0;
    case ZIP_SOURCE_STAT: {
      if (size < sizeof(zip_stat_t)) return -1;
      zip_stat_init(static_cast<zip_stat_t*>(data));
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&source->error, data, size);
    case ZIP_SOURCE_FREE: delete source; return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

}  // namespace

void bundle_zip_add_scrubbed_file(const BundleArchive& out, const std::string& name, const std::filesystem::path& path) {
  auto source = std::make_unique<FileSource>();
  zip_error_init(&source->error);
  // Held open from here on: the pruner may remove the file before the
  // archive is written.
  source->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (source->fd < 0 || ::fstat(source->fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  auto length = utf8_length(source->fd);
  if (!length) return;
  source->length = *length;
  source->api_key_prefix = out.api_key_prefix;
  zip_source_t* zipped = zip_source_function(out.archive, file_source_call, source.get());
  if (!zipped) return;
  source.release();  // the zip source owns it from here
  bundle_zip_add_source(out, name, zipped);
}

}  // namespace qm::diag

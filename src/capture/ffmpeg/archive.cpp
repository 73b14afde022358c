/*
 * Takes the ffmpeg programs out of a zip and puts them in a destination folder. Every entry name
 * is checked and the programs are chosen before the first one is extracted, so a refused archive
 * leaves no extracted file. Extraction goes to a work folder, and the programs are moved on only
 * when all of them have been written in full. The zip is deleted last, so a failure before that
 * step leaves it in place.
 */
#include "capture/ffmpeg/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 3> kPrograms = {"ffmpeg", "ffprobe", "ffplay"};

struct ZipCloser {
  // Discarding closes the archive without writing anything back to it.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Splits at both kinds of slash and keeps empty parts: "a//b" gives "a", "" and "b", and
// "top/bin/" ends with an empty third part. The parts are views into `name` and live no longer
// than it does.
std::vector<std::string_view> components(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Names in messages: valid text, no control characters.
std::string printable(std::string_view name) {
  std::string text = utf8_lossy(name);
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return text;
}

Result<void> entry_check(zip_t* archive, zip_uint64_t index, std::string_view name) {
  // Catches names such as "C:tool", which have a drive but no leading slash.
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  if (name.empty() || name.front() == '/' || name.front() == '\\' || drive)
    return Errf("ffmpeg archive refused: entry \"{}\" has an absolute name", printable(name));
  for (std::string_view part : components(name))
    if (part == "..") return Errf("ffmpeg archive refused: entry \"{}\" leaves its folder", printable(name));
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  // For Unix entries the upper 16 bits hold the file mode: 0xA1FF0000 shifted gives 0xA1FF, whose
  // type bits 0xA000 mean a symbolic link.
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX &&
      ((attributes >> 16) & S_IFMT) == S_IFLNK)
    return Errf("ffmpeg archive refused: entry \"{}\" is a symbolic link", printable(name));
  return Ok();
}

struct Selected {
  zip_uint64_t index;
  // Views a literal of kPrograms, not the archive's own name, so it does not depend on the zip
  // staying open.
  std::string_view program;
};

// The build's programs: the top folder is the one whose bin/ holds ffmpeg
// (the first such entry decides); the other two are taken from the same
// folder when present.
Result<std::pair<std::string, std::vector<Selected>>> select_programs(zip_t* archive) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count < 0) return Err("Failed to read ZIP archive");
  struct Candidate {
    zip_uint64_t index;
    std::string top;
    std::string_view program;
  };
  // Collected first and filtered later, because a folder's ffprobe may come before the ffmpeg that
  // settles which folder counts. With a/bin/ffprobe, b/bin/ffmpeg and b/bin/ffplay, the top is "b"
  // and the first entry is dropped.
  std::vector<Candidate> candidates;
  std::optional<std::string> top;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* raw = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
    if (!raw) return Err("Failed to read ZIP archive");
    std::string_view name(raw);
    // Comes before the filter below, so a bad name refuses the archive even on an entry that would
    // not be extracted.
    TRY(entry_check(archive, i, name));
    auto parts = components(name);
    // Exactly three parts: "top/bin/ffmpeg" fits, "x/top/bin/ffmpeg" and "bin/ffmpeg" do not.
    if (parts.size() != 3 || parts[0].empty() || parts[1] != "bin") continue;
    for (std::string_view program : kPrograms) {
      if (parts[2] != program) continue;
      candidates.push_back({i, std::string(parts[0]), program});
      if (program == "ffmpeg" && !top) top = std::string(parts[0]);
    }
  }
  if (!top) return Err("unpacked archive contained no ffmpeg binary");
  std::vector<Selected> chosen;
  for (const auto& candidate : candidates) {
    if (candidate.top != *top) continue;
    bool taken = false;
    // A zip may hold the same name twice; the first entry is kept.
    for (const auto& already : chosen) taken = taken || already.program == candidate.program;
    if (!taken) chosen.push_back({candidate.index, candidate.program});
  }
  return std::pair{*top, std::move(chosen)};
}

// Copies one entry into `target` with mode 0755, counting what it writes.
Result<void> extract_entry(zip_t* archive, zip_uint64_t index, const fs::path& target, std::uint64_t& written,
                           std::uint64_t limit) {
  std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(archive, index, 0));
  if (!entry) return Err("Failed to unpack ffmpeg");
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (fd < 0) return Err("Failed to unpack ffmpeg");
  Result<void> outcome = Ok();
  char buffer[1 << 16];
  for (;;) {
    zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
    if (n < 0) {
      outcome = Err("Failed to unpack ffmpeg");
      break;
    }
    if (n == 0) break;
    written += static_cast<std::uint64_t>(n);
    // Tested before the chunk is written, so the disk never holds more than the limit. With a
    // limit of 100,000 and full chunks of 65,536, the second brings the count to 131,072 and is
    // not written.
    if (written > limit) {
      outcome = Errf("ffmpeg archive refused: it unpacks to more than {} bytes", limit);
      break;
    }
    // write may take only part of the chunk, so the loop goes on from `done`; an interrupted call
    // is simply repeated.
    for (zip_int64_t done = 0; done < n;) {
      ssize_t w = ::write(fd, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        outcome = Err("Failed to unpack ffmpeg");
        break;
      }
      done += w;
    }
    // The break after a failed write leaves only the inner loop; this one ends the reading.
    if (!outcome) break;
  }
  // fchmod sets the mode whatever the umask is, which the mode given to open does not.
  if (outcome && ::fchmod(fd, 0755) != 0) outcome = Err("Failed to unpack ffmpeg");
  // close comes first in the test so that it runs after a failure too, and an earlier error is not
  // replaced by its own.
  if (::close(fd) != 0 && outcome) outcome = Err("Failed to unpack ffmpeg");
  return outcome;
}

Result<void> move_programs(const fs::path& bin, const fs::path& dest_dir) {
  for (std::string_view program : kPrograms) {
    fs::path from = bin / program;
    std::error_code ec;
    // ffprobe and ffplay may be absent. ffmpeg is not tested, so its absence shows up as a failed
    // rename.
    if (program != "ffmpeg" && !fs::exists(from, ec)) continue;
    // Replaces a program already there in one step. `dest_dir` must exist and be on the same file
    // system as the work folder, since a rename cannot cross between two.
    fs::rename(from, dest_dir / program, ec);
    if (ec) return Err(ec.message());
  }
  return Ok();
}

}  // namespace

Result<void> ffmpeg_archive_unpack(const fs::path& archive_path, const fs::path& work_dir, const fs::path& dest_dir,
                                   std::uint64_t size_limit) {
  std::error_code ec;
  // A folder left by an earlier failed attempt must not lend its files to
  // this one.
  fs::remove_all(work_dir, ec);
  fs::create_directories(work_dir, ec);
  if (ec) return Err(ec.message());

  int error = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(archive_path.c_str(), ZIP_RDONLY, &error));
  if (!archive) {
    // Tells a file that could not be opened or read from one that is no usable zip.
    if (error == ZIP_ER_OPEN || error == ZIP_ER_NOENT || error == ZIP_ER_READ || error == ZIP_ER_MEMORY)
      return Err("Failed to open archive file");
    return Err("Failed to read ZIP archive");
  }
  auto [top, programs] = TRY(select_programs(archive.get()));

  fs::path bin = work_dir / top / "bin";
  fs::create_directories(bin, ec);
  if (ec) return Err(ec.message());
  // One count across the programs, so the limit applies to their sum.
  std::uint64_t written = 0;
  for (const auto& program : programs)
    TRY(extract_entry(archive.get(), program.index, bin / program.program, written, size_limit));
  archive.reset();

  TRY(move_programs(bin, dest_dir));
  // The programs are already in `dest_dir` here, so an error from either removal does not mean
  // that they are missing.
  fs::remove_all(work_dir, ec);
  if (ec) return Err(ec.message());
  fs::remove(archive_path, ec);
  if (ec) return Err(ec.message());
  return Ok();
}

}  // namespace qm::capture

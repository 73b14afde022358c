#include "capture/ffmpeg/locate.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/data_dir.h"
#include "platform/spawn.h"

namespace qm::capture {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* kProgram = "ffmpeg";

struct ResourceSlot {
  std::mutex mutex;
  bool set = false;
  std::optional<fs::path> folder;
};

ResourceSlot& resource_slot() {
  static ResourceSlot slot;
  return slot;
}

bool regular_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

bool executable_file(const fs::path& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

// The program ffmpeg_path hands out, and the file that shows it is still
// there: the path itself, or for the system ffmpeg the file PATH led to.
struct KeptProgram {
  std::string program;
  fs::path file;
  bool on_path = false;
};

struct KeptSlot {
  std::mutex mutex;
  std::optional<KeptProgram> kept;
};

KeptSlot& kept_slot() {
  static KeptSlot slot;
  return slot;
}

bool still_there(const KeptProgram& kept) {
  if (!kept.on_path) return executable_file(kept.file);
  // PATH may lead elsewhere by now; then the program posix_spawnp would
  // start is another one, which has to answer -version first.
  std::optional<fs::path> now = program_on_path(kProgram);
  return now && *now == kept.file;
}

std::optional<KeptProgram> ffmpeg_search() {
  if (auto found = ffmpeg_resource_path()) return KeptProgram{found->string(), *found};
  if (auto found = ffmpeg_downloaded_path()) return KeptProgram{found->string(), *found};
  if (auto found = ffmpeg_system_probe())
    return KeptProgram{*found, program_on_path(kProgram).value_or(fs::path()), true};
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> resource_folder_locate() {
  if (const char* dir = platform::env_nonempty("QUILLMARSH_RESOURCE_DIR")) return fs::path(dir);
  fs::path exe = platform::executable_path();
  if (exe.empty()) return std::nullopt;
  fs::path shared = exe.parent_path() / ".." / "share" / platform::kDataFolderName;
  std::error_code ec;
  if (fs::is_directory(shared, ec)) return shared.lexically_normal();
  return std::nullopt;
}

void resource_folder_set(std::optional<fs::path> folder) {
  auto& slot = resource_slot();
  std::lock_guard lock(slot.mutex);
  if (slot.set) return;
  slot.set = true;
  slot.folder = std::move(folder);
}

std::optional<fs::path> resource_folder() {
  auto& slot = resource_slot();
  std::lock_guard lock(slot.mutex);
  return slot.folder;
}

std::optional<fs::path> ffmpeg_resource_path() {
  if (auto folder = resource_folder()) {
    for (const fs::path& candidate : {*folder / kProgram, *folder / "resources" / kProgram})
      if (regular_file(candidate)) return candidate;
  }
  // Beside the executable any entry counts: a link to the system's ffmpeg is
  // a fine way to pick one.
  fs::path exe = platform::executable_path();
  if (exe.empty() || !exe.has_parent_path()) return std::nullopt;
  fs::path beside = exe.parent_path() / kProgram;
  if (entry_exists(beside)) return beside;
  return std::nullopt;
}

fs::path ffmpeg_download_dir() { return platform::app_data_dir() / "ffmpeg"; }

std::optional<fs::path> ffmpeg_downloaded_path() {
  fs::path path = ffmpeg_download_dir() / kProgram;
  if (regular_file(path)) return path;
  return std::nullopt;
}

std::optional<fs::path> program_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "";
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // An empty entry is the current folder, as for the shell.
    fs::path candidate = fs::path(folder.empty() ? "." : std::string(folder)) / name;
    if (::access(candidate.c_str(), X_OK) == 0 && executable_file(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::optional<std::string> ffmpeg_system_probe() {
  // Bounded, so a program that hangs on -version cannot hold the gate.
  auto status = platform::spawn_and_wait({kProgram, "-version"}, 10s);
  if (status && *status == 0) return std::string(kProgram);
  return std::nullopt;
}

namespace {
// Run once, whatever it finds; late arrivals block until the run returns.
void detection_gate_pass() {
  static std::once_flag gate;
  std::call_once(gate, ffmpeg_ensure);
}
}  // namespace

FfmpegFound ffmpeg_search_and_keep() {
  auto& slot = kept_slot();
  std::lock_guard lock(slot.mutex);
  slot.kept = ffmpeg_search();
  if (!slot.kept) return FfmpegFound::None;
  return slot.kept->on_path ? FfmpegFound::System : FfmpegFound::Copy;
}

Result<std::string> ffmpeg_path() {
  detection_gate_pass();
  auto& slot = kept_slot();
  // Held through a search: callers arriving meanwhile would search alike.
  std::lock_guard lock(slot.mutex);
  if (!slot.kept || !still_there(*slot.kept)) slot.kept = ffmpeg_search();
  if (slot.kept) return slot.kept->program;
  return Err(kFfmpegUnavailable);
}

void ffmpeg_start_failed(std::string_view program) {
  auto& slot = kept_slot();
  std::lock_guard lock(slot.mutex);
  if (slot.kept && slot.kept->program == program) slot.kept.reset();
}

void ffmpeg_warmup_thread() { detection_gate_pass(); }

}  // namespace qm::capture

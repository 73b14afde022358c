#include "capture/ffmpeg/locate.h"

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

Result<std::string> ffmpeg_path() {
  detection_gate_pass();
  if (auto found = ffmpeg_resource_path()) return found->string();
  if (auto found = ffmpeg_downloaded_path()) return found->string();
  if (auto found = ffmpeg_system_probe()) return *found;
  return Err(kFfmpegUnavailable);
}

void ffmpeg_warmup_thread() { detection_gate_pass(); }

}  // namespace qm::capture

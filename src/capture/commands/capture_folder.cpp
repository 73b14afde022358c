#include "capture/commands/capture_folder.h"

#include <future>
#include <memory>
#include <system_error>

#include "capture/commands/command_state.h"
#include "capture/store/capture_settings.h"
#include "diag/log.h"
#include "platform/disk_space.h"
#include "platform/folder_picker.h"
#include "platform/opener.h"
#include "util/record_table.h"
#include "util/text.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kShellSpecial = "\"$`\\";

Json path_json(const fs::path& path) { return utf8_lossy(path.string()); }

Result<Json> set_dir(commands::CommandContext& c) {
  auto clips = TRY(command_clip_store(c));
  auto path = TRY(c.arg<std::string>("path"));
  return path_json(TRY(capture_dir_set(*clips, path)));
}

// The chooser lives on the main thread; this pool thread waits for its
// answer for as long as the user keeps it open.
Result<Json> pick_dir(commands::CommandContext& c) {
  const fs::path initial = capture_dir_resolve();
  auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
  std::future<std::optional<std::string>> chosen = answer->get_future();
  const bool queued = c.app().run_on_main([answer, initial] {
    platform::folder_pick(kPickDirTitle, initial, [answer](std::optional<std::string> folder) {
      answer->set_value(std::move(folder));
    });
  });
  if (!queued) return nullptr;
  try {
    std::optional<std::string> folder = chosen.get();
    if (!folder) return nullptr;
    return utf8_lossy(*folder);
  } catch (const std::future_error&) {
    return nullptr;  // the main loop ended with the task unrun
  }
}

Result<Json> disk_space(commands::CommandContext& c) {
  auto path = TRY(c.opt<std::string>("path"));
  const platform::DiskSpace space = platform::disk_space_of(disk_space_target(path));
  return Json{{"available_bytes", space.available_bytes}, {"total_bytes", space.total_bytes}};
}

// Which of the capture folder's parts to show.
struct FolderKind {
  std::string kind;
};

const record::Codec& codec_for(record::Tag<FolderKind>) {
  static const record::RecordCodec codec("CaptureFolderKind", {record::required<&FolderKind::kind>("kind")});
  return codec;
}

Result<void> open_folder(commands::CommandContext&, const FolderKind& args) {
  const fs::path folder = open_folder_target(args.kind);
  std::error_code ec;
  fs::create_directories(folder, ec);
  platform::open_path_in_shell(folder.string(), log::warn_reporter(log::kOpenerTarget));
  return Ok();
}

}  // namespace

std::optional<std::string> capture_dir_refusal(std::string_view trimmed) {
  if (trimmed.empty()) return std::nullopt;
  if (!fs::path(trimmed).is_absolute())
    return "capture folder must be an absolute path: " + std::string(trimmed);
  if (trimmed.find_first_of(kShellSpecial) != std::string_view::npos)
    return "capture folder not usable: it holds a character the recording helper cannot take (\", $, ` or \\): " +
           std::string(trimmed);
  return std::nullopt;
}

Result<fs::path> capture_dir_set(ClipStore& clips, std::string_view path) {
  const std::string_view trimmed = trim_unicode_white_space(path);
  if (auto refusal = capture_dir_refusal(trimmed)) return Err(*refusal);
  TRY(capture_setting_put(clips, kCaptureDirKey, trimmed));
  const fs::path folder = capture_dir_resolve();
  std::error_code ec;
  fs::create_directories(folder / "clips", ec);
  fs::create_directories(folder / "matches", ec);
  return folder;
}

std::string disk_space_target(const std::optional<std::string>& path) {
  if (!path || trim_unicode_white_space(*path).empty()) return capture_dir_resolve().string();
  return *path;
}

fs::path open_folder_target(std::string_view kind) {
  const fs::path folder = capture_dir_resolve();
  if (kind == "clips" || kind == "matches" || kind == "exported") return folder / kind;
  return folder;
}

void register_capture_folder_commands(commands::CommandTable& table) {
  table.async("capture_set_dir", set_dir);
  table.async("capture_pick_dir", pick_dir);
  table.async("capture_disk_space", disk_space);
  table.async("capture_open_folder", open_folder);
}

}  // namespace qm::capture

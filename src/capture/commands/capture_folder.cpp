/*
 * Serves the commands that store, browse for, measure and open the folder recordings are saved in.
 * The handlers in the unnamed namespace decode arguments and shape replies, while the decisions
 * about paths sit in the free functions near the end, which need no command context. Storing runs
 * in a fixed order: trim, refusal check, settings write, fresh resolve, folder creation. The
 * chooser only hands back what the user picked; nothing is stored until a separate set command
 * brings a path.
 */
#include "capture/commands/capture_folder.h"

#include <future>
#include <memory>
#include <system_error>

#include "capture/commands/command_state.h"
#include "capture/manager.h"
#include "capture/store/capture_settings.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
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

using commands::CommandContext;
using commands::NoArgs;

// A path is a string of bytes that need not be UTF-8, while a reply is text. The result is meant
// for showing: after a lossy conversion it may no longer lead back to the same folder.
std::string path_text(const fs::path& path) { return utf8_lossy(path.string()); }

struct CaptureFolderPath {
  std::string path;
};
struct DiskSpaceTarget {
  std::optional<std::string> path;  // none or blank: the capture folder
};
// The disk that holds a folder, in bytes.
struct DiskSpaceReply {
  std::uint64_t available_bytes = 0;
  std::uint64_t total_bytes = 0;
};

// Ties the member to the key callers use. The codec is a function-local static: built once, on the
// first call, even when several threads arrive together, and the returned reference stays valid
// afterwards. The other overloads work the same way.
const record::Codec& codec_for(record::Tag<CaptureFolderPath>) {
  static const record::RecordCodec codec("CaptureFolderPath", {record::required<&CaptureFolderPath::path>("path")});
  return codec;
}
const record::Codec& codec_for(record::Tag<DiskSpaceTarget>) {
  static const record::RecordCodec codec("DiskSpaceTarget", {record::defaulted<&DiskSpaceTarget::path>("path")});
  return codec;
}
const record::Codec& codec_for(record::Tag<DiskSpaceReply>) {
  static const record::RecordCodec codec("DiskSpace", {
                                                          record::required<&DiskSpaceReply::available_bytes>("available_bytes"),
                                                          record::required<&DiskSpaceReply::total_bytes>("total_bytes"),
                                                      });
  return codec;
}

// Replies with the folder in effect, not with the text received: an empty `path` is answered with
// the resolved default folder. Each TRY leaves with the error, so a refused path ends the command
// before a reply is built.
Result<std::string> set_dir(CommandContext& c, const CaptureFolderPath& args, CaptureManager& manager) {
  auto clips = TRY(command_clip_store(c, manager));
  return path_text(TRY(capture_dir_set(*clips, args.path)));
}

// The chooser lives on the main thread; this pool thread waits for its
// answer for as long as the user keeps it open.
Result<std::optional<std::string>> pick_dir(CommandContext& c, NoArgs) {
  const fs::path initial = capture_dir_resolve();
  // A std::promise cannot be copied, yet both the task and the chooser's callback inside it have
  // to hold it, hence the shared pointer.
  auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
  std::future<std::optional<std::string>> chosen = answer->get_future();
  const bool queued = c.app().run_on_main([answer, initial] {
    platform::folder_pick(kPickDirTitle, initial, [answer](std::optional<std::string> folder) {
      answer->set_value(std::move(folder));
    });
  });
  // A task that was not queued will never set the promise, so waiting for it would block for good.
  // The caller gets the same empty answer as when no folder is chosen.
  if (!queued) return std::nullopt;
  try {
    std::optional<std::string> folder = chosen.get();
    if (!folder) return std::nullopt;
    return utf8_lossy(*folder);
  } catch (const std::future_error&) {
    return std::nullopt;  // the main loop ended with the task unrun
  }
}

// Has no error path of its own: the two figures are passed on just as the platform call returns
// them.
Result<DiskSpaceReply> disk_space(CommandContext&, const DiskSpaceTarget& args) {
  const platform::DiskSpace space = platform::disk_space_of(disk_space_target(args.path));
  return DiskSpaceReply{space.available_bytes, space.total_bytes};
}

// Which of the capture folder's parts to show.
struct FolderKind {
  std::string kind;
};

const record::Codec& codec_for(record::Tag<FolderKind>) {
  static const record::RecordCodec codec("CaptureFolderKind", {record::required<&FolderKind::kind>("kind")});
  return codec;
}

// Creates the folder before opening it, since "exported" is not among those made when the setting
// is stored. The command replies Ok in any case; trouble with opening goes to the log reporter.
Result<void> open_folder(commands::CommandContext&, const FolderKind& args) {
  const fs::path folder = open_folder_target(args.kind);
  std::error_code ec;
  fs::create_directories(folder, ec);
  platform::open_path_in_shell(folder.string(), log::warn_reporter(log::kOpenerTarget));
  return Ok();
}

}  // namespace

// Expects text that is already trimmed: " /mnt/a" with its leading blank would count as relative
// and be refused. The check looks at the text alone, not at whether the folder exists or can be
// written.
std::optional<std::string> capture_dir_refusal(std::string_view trimmed) {
  if (trimmed.empty()) return std::nullopt;
  if (!fs::path(trimmed).is_absolute())
    return "capture folder must be an absolute path: " + std::string(trimmed);
  return std::nullopt;
}

Result<fs::path> capture_dir_set(ClipStore& clips, std::string_view path) {
  const std::string_view trimmed = trim_unicode_white_space(path);
  if (auto refusal = capture_dir_refusal(trimmed)) return Err(*refusal);
  TRY(capture_setting_put(clips, kCaptureDirKey, trimmed));
  // Has to follow the write: a folder resolved earlier would not reflect the new setting, and the
  // subfolders would end up below the previous one.
  const fs::path folder = capture_dir_resolve();
  std::error_code ec;
  // The error_code overloads keep a failure from throwing. The setting is already stored at this
  // point, so a folder that cannot be created now is still returned as the chosen one.
  fs::create_directories(folder / "clips", ec);
  fs::create_directories(folder / "matches", ec);
  return folder;
}

// Trimming serves only the blank test: "   " selects the capture folder, while any other text is
// returned untrimmed.
std::string disk_space_target(const std::optional<std::string>& path) {
  if (!path || trim_unicode_white_space(*path).empty()) return capture_dir_resolve().string();
  return *path;
}

fs::path open_folder_target(std::string_view kind) {
  const fs::path folder = capture_dir_resolve();
  // Only these three names are ever joined. With arbitrary text, an absolute `kind` would replace
  // the folder in operator/, and ".." would climb out of it.
  if (kind == "clips" || kind == "matches" || kind == "exported") return folder / kind;
  return folder;
}

void register_capture_folder_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem capture(table, commands::owners::kCaptureCommands);
  capture.command({"capture_set_dir", Declared::Async, Mode::Async}, set_dir);
  // This handler blocks its thread until a task on the main thread answers, so it must not run on
  // the main thread itself.
  capture.command({"capture_pick_dir", Declared::Async, Mode::Async}, pick_dir);
  capture.command({"capture_disk_space", Declared::Async, Mode::Async}, disk_space);
  capture.command({"capture_open_folder", Declared::Async, Mode::Async}, open_folder);
}

}  // namespace qm::capture

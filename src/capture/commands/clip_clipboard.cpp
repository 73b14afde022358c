#include "capture/commands/clip_clipboard.h"

#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "capture/store/clip_rows.h"
#include "platform/clipboard.h"
#include "platform/file_uri.h"

namespace qm::capture {
namespace {

constexpr std::string_view kNoMainLoop = "clipboard open failed: main loop did not answer";

// Shared with the task on the main loop, which may run after the worker gave
// up waiting: it then leaves the clipboard alone.
struct ClipboardHandOver {
  std::promise<Result<void>> done;
  std::atomic<bool> abandoned{false};
};

}  // namespace

Result<void> clip_copy_file(const shell::AppHandle& app, ClipStore& clips, std::int64_t clip_id) {
  std::optional<std::string> path = clip_file_path_get(clips, clip_id);
  if (!path) return Err("clip not found");
  std::error_code ec;
  if (path->empty() || !std::filesystem::exists(*path, ec)) return Err("Clip file is missing on disk.");
  auto uri = platform::file_uri_of(*path);
  if (!uri) return Errf("clipboard copy failed: {}", uri.error());

  auto hand_over = std::make_shared<ClipboardHandOver>();
  std::future<Result<void>> answer = hand_over->done.get_future();
  bool queued = app.run_on_main([hand_over, uri = *uri] {
    if (hand_over->abandoned.load()) return hand_over->done.set_value(Err(std::string(kNoMainLoop)));
    hand_over->done.set_value(platform::clipboard_put_file(uri));
  });
  if (!queued || answer.wait_for(kClipboardMainLoopWait) != std::future_status::ready) {
    hand_over->abandoned.store(true);
    return Err(std::string(kNoMainLoop));
  }
  Result<void> put = Err(std::string(kNoMainLoop));
  try {
    put = answer.get();
  } catch (const std::future_error&) {
    // The loop dropped the task unrun: it is ending.
    return Err(std::string(kNoMainLoop));
  }
  if (!put) return Errf("clipboard copy failed: {}", put.error());
  return Ok();
}

}  // namespace qm::capture

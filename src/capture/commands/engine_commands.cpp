/*
 * Carries the page's capture commands to the engine and waits for its answers. Session and
 * microphone commands send a request holding a reply handle straight to the engine through the
 * manager's sender. Direct recordings instead go through the lane owned by AutoCapture, which
 * keeps them in order with the other recording requests. Session start and stop answer with a
 * status read after the engine has replied.
 */
#include "capture/commands/engine_commands.h"

#include <fmt/format.h>

#include "capture/audio/audio_config.h"
#include "capture/commands/capture_status_json.h"
#include "capture/commands/record_key_command.h"
#include "capture/engine/engine_exchange.h"
#include "capture/manager.h"
#include "capture/store/capture_settings.h"
#include "capture/triggers/auto_capture_state.h"
#include "commands/owners.h"
#include "commands/subsystem.h"
#include "util/record_table.h"
#include "util/time.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

using commands::CommandContext;
using commands::NoArgs;

// The filter chain of a microphone test, in the order the engine builds it.
struct MicFilterChain {
  std::vector<MicFilter> filters;
};

const record::Codec& codec_for(record::Tag<MicFilterChain>) {
  // The "filters" key must be there, though its list may be empty.
  static const record::RecordCodec codec("MicFilterChain", {record::required<&MicFilterChain::filters>("filters")});
  return codec;
}

// File names on Linux are plain bytes and need not be UTF-8, while the answer to the page is text;
// the path is therefore converted for display and may not name the same file when read back.
std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

bool name_taken(const fs::path& path) {
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as a
  // taken name.
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

Result<CaptureStatus> session_start(CommandContext&, NoArgs, CaptureManager& manager) {
  const CaptureSender sender = capture_engine_sender(manager);
  // Waits for the engine's reply. A failed start returns here with its error, so the status below
  // is only asked for after a start that succeeded.
  TRY(capture_engine_exchange<void>(sender, [](auto reply) { return CaptureRequest::Start{std::move(reply)}; }));
  return capture_status_request(sender);
}

Result<CaptureStatus> session_stop(CommandContext&, NoArgs, CaptureManager& manager) {
  const CaptureSender sender = capture_engine_sender(manager);
  // As in session_start, the stop has to be answered first; otherwise the status could still
  // describe the running session.
  TRY(capture_stop_request(sender));
  return capture_status_request(sender);
}

Result<CaptureStatus> status_read(CommandContext&, NoArgs, CaptureManager& manager) {
  return capture_status_request(capture_engine_sender(manager));
}

// Recordings are started and stopped through the one lane that auto-capture
// and the record key use too, so the engine sees every recording request in
// the order it was made (a direct start never overtakes a stop queued
// before it).
Result<std::shared_ptr<AutoCapture>> command_auto_capture(const CommandContext& c) {
  // Looked up on each call, so a command that comes before auto-capture is managed gets a plain
  // error. The shared_ptr returned keeps the object, and with it the lane, alive while the caller
  // waits.
  std::shared_ptr<AutoCapture> capture = c.app().state<AutoCapture>();
  if (!capture) return Err(std::string("auto-capture unavailable"));
  return capture;
}

Result<std::string> start_recording(CommandContext& c, NoArgs, CaptureManager&) {
  const std::shared_ptr<AutoCapture> capture = TRY(command_auto_capture(c));
  const fs::path matches = capture_dir_resolve() / "matches";
  std::error_code ignored;  // the engine's failure to write the file is the answer then
  fs::create_directories(matches, ignored);
  // Milliseconds are cut off, not rounded: 1700000000999 becomes 1700000000 and the file
  // rec_1700000000.mp4.
  const fs::path path = recording_command_path(matches, unix_ms_now() / 1000);
  auto answer = capture->lane().start_recording(path);
  // The page is told the path the lane answers with, not the one asked for above. The wait holds
  // this worker until then.
  return path_text(TRY(lane_wait(answer)));
}

Result<std::string> stop_recording(CommandContext& c, NoArgs, CaptureManager&) {
  const std::shared_ptr<AutoCapture> capture = TRY(command_auto_capture(c));
  auto answer = capture->lane().stop_recording();
  // The stop names no file; the path comes from the lane's answer.
  return path_text(TRY(lane_wait(answer)));
}

// A chain longer than this is no microphone set-up: each filter is a
// source the engine builds.
constexpr std::size_t kMicFiltersMax = 64;

Result<void> filters_check(const CommandContext& c, const std::vector<MicFilter>& filters) {
  // 64 filters pass and 65 are refused. Start and update both check this before they contact the
  // engine, so an overlong chain changes nothing there.
  if (filters.size() > kMicFiltersMax)
    return Err(c.invalid_args_text("filters",
                                   fmt::format("at most {} filters per call, {} given", kMicFiltersMax, filters.size())));
  return Ok();
}

Result<void> mic_start(CommandContext& c, const MicFilterChain& args, CaptureManager& manager) {
  TRY(filters_check(c, args.filters));
  return capture_engine_exchange<void>(capture_engine_sender(manager), [&](auto reply) {
    // The start also carries the sender for the microphone level event. The update below sends
    // filters alone, so it has no say in where levels are reported.
    return CaptureRequest::MicTestStart{std::move(reply), shell::EventSender(c.app(), kMicLevelEvent), args.filters};
  });
}

Result<void> mic_update(CommandContext& c, const MicFilterChain& args, CaptureManager& manager) {
  TRY(filters_check(c, args.filters));
  return capture_engine_exchange<void>(capture_engine_sender(manager), [&](auto reply) {
    return CaptureRequest::MicTestUpdate{std::move(reply), args.filters};
  });
}

Result<void> mic_stop(CommandContext&, NoArgs, CaptureManager& manager) {
  return capture_engine_exchange<void>(capture_engine_sender(manager),
                                       [](auto reply) { return CaptureRequest::MicTestStop{std::move(reply)}; });
}

}  // namespace

fs::path recording_command_path(const fs::path& matches_dir, std::uint64_t unix_seconds) {
  fs::path path = matches_dir / fmt::format("rec_{}.mp4", unix_seconds);
  // Numbering starts at 2 because the plain name counts as the first: with rec_100.mp4 and
  // rec_100_2.mp4 present, the result is rec_100_3.mp4.
  for (unsigned n = 2; name_taken(path); ++n) path = matches_dir / fmt::format("rec_{}_{}.mp4", unix_seconds, n);
  return path;
}

void register_capture_engine_commands(commands::CommandTable& table) {
  using commands::Declared, commands::Mode;
  commands::Subsystem capture(table, commands::owners::kCaptureCommands);
  capture.command({"capture_start", Declared::Async, Mode::Async}, session_start);
  capture.command({"capture_stop", Declared::Async, Mode::Async}, session_stop);
  capture.command({"capture_status", Declared::Async, Mode::Async}, status_read);
  capture.command({"capture_start_recording", Declared::Async, Mode::Async}, start_recording);
  capture.command({"capture_stop_recording", Declared::Async, Mode::Async}, stop_recording);
  capture.command({"capture_mic_test_start", Declared::Async, Mode::Async}, mic_start);
  capture.command({"capture_mic_test_update", Declared::Async, Mode::Async}, mic_update);
  capture.command({"capture_mic_test_stop", Declared::Async, Mode::Async}, mic_stop);
  // The record key command is declared in its own file but registered here, so one call sets up
  // the whole engine group.
  register_record_key_command(table);
}

}  // namespace qm::capture

#include "capture/commands/engine_commands.h"

#include <fmt/format.h>

#include "capture/audio/audio_config.h"
#include "capture/commands/capture_status_json.h"
#include "capture/commands/record_key_command.h"
#include "capture/engine/engine_exchange.h"
#include "capture/manager.h"
#include "capture/store/capture_settings.h"
#include "capture/triggers/auto_capture_state.h"
#include "util/time.h"
#include "util/utf8.h"

namespace qm::capture {
namespace fs = std::filesystem;

namespace {

Result<CaptureSender> command_engine_sender(const commands::CommandContext& c) {
  std::shared_ptr<CaptureManager> manager = TRY(c.state<CaptureManager>("state"));
  return capture_engine_sender(*manager);
}

Json path_json(const fs::path& path) { return utf8_lossy(path.native()); }

bool name_taken(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

Result<Json> session_start(commands::CommandContext& c) {
  const CaptureSender sender = TRY(command_engine_sender(c));
  TRY(capture_engine_exchange<void>(sender, [](auto reply) { return CaptureRequest::Start{std::move(reply)}; }));
  return capture_status_to_json(capture_status_request(sender));
}

Result<Json> session_stop(commands::CommandContext& c) {
  const CaptureSender sender = TRY(command_engine_sender(c));
  TRY(capture_stop_request(sender));
  return capture_status_to_json(capture_status_request(sender));
}

Result<Json> status_read(commands::CommandContext& c) {
  return capture_status_to_json(capture_status_request(TRY(command_engine_sender(c))));
}

// Recordings are started and stopped through the one lane that auto-capture
// and the record key use too, so the engine sees every recording request in
// the order it was made (a direct start never overtakes a stop queued
// before it).
Result<const RecordingLane*> command_lane(const commands::CommandContext& c, std::shared_ptr<AutoCapture>& holder) {
  TRY(c.state<CaptureManager>("state"));
  holder = c.app().state<AutoCapture>();
  if (!holder) return Err(std::string("auto-capture unavailable"));
  return &holder->lane();
}

Result<Json> start_recording(commands::CommandContext& c) {
  std::shared_ptr<AutoCapture> capture;
  const RecordingLane* lane = TRY(command_lane(c, capture));
  const fs::path matches = capture_dir_resolve() / "matches";
  std::error_code ignored;  // the engine's failure to write the file is the answer then
  fs::create_directories(matches, ignored);
  const fs::path path = recording_command_path(matches, unix_ms_now() / 1000);
  auto answer = lane->start_recording(path);
  return path_json(TRY(lane_wait(answer)));
}

Result<Json> stop_recording(commands::CommandContext& c) {
  std::shared_ptr<AutoCapture> capture;
  const RecordingLane* lane = TRY(command_lane(c, capture));
  auto answer = lane->stop_recording();
  return path_json(TRY(lane_wait(answer)));
}

// A chain longer than this is no microphone set-up: each filter is a
// source the engine builds.
constexpr std::size_t kMicFiltersMax = 64;

Result<std::vector<MicFilter>> filters_arg(const commands::CommandContext& c) {
  const Json value = TRY(c.arg<Json>("filters"));
  if (value.is_array() && value.size() > kMicFiltersMax)
    return Err(c.invalid_args_text("filters",
                                   fmt::format("at most {} filters per call, {} given", kMicFiltersMax, value.size())));
  auto filters = record::read<std::vector<MicFilter>>(value, kClipRecordLimits);
  if (!filters) return Err(c.invalid_args_text("filters", filters.error()));
  return std::move(*filters);
}

Result<Json> mic_start(commands::CommandContext& c) {
  const CaptureSender sender = TRY(command_engine_sender(c));
  std::vector<MicFilter> filters = TRY(filters_arg(c));
  TRY(capture_engine_exchange<void>(sender, [&](auto reply) {
    return CaptureRequest::MicTestStart{std::move(reply), c.app(), std::move(filters)};
  }));
  return nullptr;
}

Result<Json> mic_update(commands::CommandContext& c) {
  const CaptureSender sender = TRY(command_engine_sender(c));
  std::vector<MicFilter> filters = TRY(filters_arg(c));
  TRY(capture_engine_exchange<void>(
      sender, [&](auto reply) { return CaptureRequest::MicTestUpdate{std::move(reply), std::move(filters)}; }));
  return nullptr;
}

Result<Json> mic_stop(commands::CommandContext& c) {
  const CaptureSender sender = TRY(command_engine_sender(c));
  TRY(capture_engine_exchange<void>(sender, [](auto reply) { return CaptureRequest::MicTestStop{std::move(reply)}; }));
  return nullptr;
}

}  // namespace

fs::path recording_command_path(const fs::path& matches_dir, std::uint64_t unix_seconds) {
  fs::path path = matches_dir / fmt::format("rec_{}.mp4", unix_seconds);
  for (unsigned n = 2; name_taken(path); ++n) path = matches_dir / fmt::format("rec_{}_{}.mp4", unix_seconds, n);
  return path;
}

void register_capture_engine_commands(commands::CommandTable& table) {
  table.async("capture_start", session_start);
  table.async("capture_stop", session_stop);
  table.async("capture_status", status_read);
  table.async("capture_start_recording", start_recording);
  table.async("capture_stop_recording", stop_recording);
  table.async("capture_mic_test_start", mic_start);
  table.async("capture_mic_test_update", mic_update);
  table.async("capture_mic_test_stop", mic_stop);
  register_record_key_command(table);
}

}  // namespace qm::capture

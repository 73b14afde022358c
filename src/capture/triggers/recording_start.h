#pragma once
// The continuous recording of one match: claiming the state for it, naming
// its file, and the worker that waits for the engine's answer and writes it
// back. A match whose start fails is tried at most three times.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "capture/triggers/auto_capture_state.h"

namespace qm::capture {

inline constexpr std::uint32_t kMatchStartAttempts = 3;

// "rec_" and the match id's ASCII digits ("0" when there are none).
std::string recording_file_stem(std::string_view match_id);

// <matches>/rec_<digits>.mp4, or _2, _3, ... when that file already holds a
// recording: a match recorded again after its context ended never
// overwrites the kept one.
std::filesystem::path recording_path_for_match(const std::filesystem::path& matches_dir, std::string_view match_id);

// Whether a start for this match would be tried now (under the lock):
// nothing records and the match has attempts left.
bool recording_start_allowed(const AutoCaptureState& state, std::string_view match_id);

// Claims the state for the match and hands the engine's answer to a
// worker. Does nothing when `enabled` is false, a recording is active or
// the match used up its attempts.
void recording_start_for_match(const std::shared_ptr<AutoCapture>& capture, bool enabled, bool record_full_match,
                               std::string_view match_id);

// A claimed start that could not get its worker: the claim is given back
// and the start already in the lane is followed by a stop, so no recording
// runs without an owner. Logged at ERROR.
void recording_claim_abandon(AutoCapture& capture, std::uint64_t generation, const std::string& error);

// Waits for the StartRecording answer. A confirmation starts the recording
// clock, a refusal counts against the match; either only while the state
// still holds this claim (`generation`). The first refusal of a match is
// the interface's `capture_error`.
void match_recording_start_worker(std::shared_ptr<AutoCapture> capture, std::filesystem::path path,
                                  LaneAnswer<std::filesystem::path> answer, std::uint64_t generation);

}  // namespace qm::capture

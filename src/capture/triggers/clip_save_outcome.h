#pragma once
// What became of one highlight save. The manual save acts on it (it keeps
// the recording unless a clip was stored); the automatic callers only log.
#include <cstdint>
#include <string>

namespace qm::capture {

struct ClipSaveOutcome {
  enum class Kind { Stored, Skipped, Failed };

  Kind kind = Kind::Skipped;
  std::int64_t clip_id = 0;  // Stored: the new row
  std::string error;         // Failed: what went wrong, as logged

  static ClipSaveOutcome stored(std::int64_t id) { return {Kind::Stored, id, {}}; }
  static ClipSaveOutcome skipped() { return {Kind::Skipped, 0, {}}; }
  static ClipSaveOutcome failed(std::string text) { return {Kind::Failed, 0, std::move(text)}; }
  bool operator==(const ClipSaveOutcome&) const = default;
};

}  // namespace qm::capture

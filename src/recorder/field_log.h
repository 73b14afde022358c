#pragma once
// The field-log recorder: while armed, each live snapshot becomes one JSON
// line in "field-log.jsonl" under the logs folder, for looking at the raw
// values the program read afterwards.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/json.h"
#include "util/record_table.h"
#include "util/result.h"

namespace qm::recorder {

inline constexpr const char* kFieldLogName = "field-log.jsonl";

// What a stop and the status say of the recording. An idle recorder's
// status says only that it is idle, and a stop of nothing counts no lines;
// an armed one names its file, and its fields (null while players are kept
// whole).
struct RecordingStatus {
  bool active = false;
  std::optional<std::string> path;
  std::optional<std::uint64_t> lines;
  std::optional<std::optional<std::vector<std::string>>> fields;
};
const record::Codec& codec_for(record::Tag<RecordingStatus>);

class FieldLogRecorder {
 public:
  FieldLogRecorder() = default;
  ~FieldLogRecorder();
  FieldLogRecorder(const FieldLogRecorder&) = delete;
  FieldLogRecorder& operator=(const FieldLogRecorder&) = delete;

  // Opens a fresh, empty file in `logs_dir` and arms the recorder; an empty
  // list keeps player objects whole. A file that cannot be opened changes
  // nothing.
  Result<std::filesystem::path> start(const std::filesystem::path& logs_dir,
                                      std::optional<std::vector<std::string>> fields);
  RecordingStatus stop();
  RecordingStatus status() const;
  // Whether a recording is armed; the poller asks before it builds the
  // snapshot's tree.
  bool active() const;
  // One line for the snapshot when armed; a failed write is dropped.
  void write(const Json& live_snapshot, std::uint64_t unix_ms);

 private:
  struct Armed {
    std::filesystem::path path;
    std::optional<std::vector<std::string>> fields;
    int fd = -1;
    std::uint64_t lines = 0;
  };

  mutable std::mutex mutex_;
  std::optional<Armed> armed_;
};

// The line the recorder writes for one snapshot, without its line feed.
Json field_log_line(const Json& live_snapshot, const std::optional<std::vector<std::string>>& fields,
                    std::uint64_t unix_ms);

// Called by the poller after each live snapshot.
void field_log_write(FieldLogRecorder& recorder, const Json& live_snapshot);

}  // namespace qm::recorder

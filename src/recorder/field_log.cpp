/*
 * Turns live snapshots into JSON lines and appends them to a file held open between start and
 * stop. `armed_` is both the recording state and the holder of the descriptor. The mutex covers
 * its use in start, stop, status and write, so a descriptor is not closed in the middle of a line.
 * The destructor takes no lock, so no other thread may still be using the recorder by then.
 */
#include "recorder/field_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/time.h"
#include "util/utf8.h"

namespace qm::recorder {
namespace {

constexpr const char* kIdentityKeys[] = {"name", "hero_name", "steam_id", "team", "is_local"};

Json pick_player(const Json& player, const std::vector<std::string>& fields) {
  Json out = Json::object();
  if (!player.is_object()) return out;
  auto copy = [&](const std::string& key) {
    // A requested field that is also an identity key is copied once. A key the player lacks is
    // left out, not written as null.
    if (out.contains(key)) return;
    if (auto it = player.find(key); it != player.end()) out[key] = *it;
  };
  for (const char* key : kIdentityKeys) copy(key);
  for (const std::string& key : fields) copy(key);
  return out;
}

}  // namespace

FieldLogRecorder::~FieldLogRecorder() {
  if (armed_) ::close(armed_->fd);
}

// The line has the same three keys whatever the snapshot holds: without a match state "match" is
// null, and without a player array "players" is empty.
Json field_log_line(const Json& live_snapshot, const std::optional<std::vector<std::string>>& fields,
                    std::uint64_t unix_ms) {
  Json line = Json::object();
  line["ts"] = unix_ms;
  const Json* match = live_snapshot.is_object() && live_snapshot.contains("match_state") ? &live_snapshot["match_state"] : nullptr;
  line["match"] = match ? *match : Json(nullptr);
  Json players = Json::array();
  if (live_snapshot.is_object()) {
    if (auto it = live_snapshot.find("players"); it != live_snapshot.end() && it->is_array())
      for (const Json& player : *it) players.push_back(fields ? pick_player(player, *fields) : player);
  }
  line["players"] = std::move(players);
  return line;
}

Result<std::filesystem::path> FieldLogRecorder::start(const std::filesystem::path& logs_dir,
                                                      std::optional<std::vector<std::string>> fields) {
  // Without this an empty list would cut players down to the identity keys.
  if (fields && fields->empty()) fields.reset();
  // A failure here is left for the open below to report.
  std::error_code ignored;
  std::filesystem::create_directories(logs_dir, ignored);
  std::filesystem::path path = logs_dir / kFieldLogName;
  // Opened and emptied under the lock, in append mode, so a line the poller
  // is writing lands in the old file or whole at the start of the new one,
  // never at a stale offset of an emptied file.
  std::lock_guard lock(mutex_);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Err(fmt::format("open {}: {}", path.string(), std::strerror(errno)));
  // The old descriptor is closed only once the new one is open, so a failed restart leaves the
  // running recording armed. Armed does not close its descriptor itself, so replacing it without
  // this would leak one.
  if (armed_) ::close(armed_->fd);
  armed_ = Armed{path, std::move(fields), fd, 0};
  return path;
}

const record::Codec& codec_for(record::Tag<RecordingStatus>) {
  static const record::RecordCodec codec("RecordingStatus",
                                         {record::required<&RecordingStatus::active>("active"),
                                          record::defaulted<&RecordingStatus::path>("path"),
                                          record::defaulted<&RecordingStatus::lines>("lines"),
                                          record::defaulted<&RecordingStatus::fields>("fields")});
  return codec;
}

RecordingStatus FieldLogRecorder::stop() {
  std::lock_guard lock(mutex_);
  if (!armed_) return {.lines = 0};
  // Copied out before the reset destroys them; `active` keeps its default of false.
  RecordingStatus stopped{.path = utf8_lossy(armed_->path.string()), .lines = armed_->lines};
  ::close(armed_->fd);
  armed_.reset();
  return stopped;
}

RecordingStatus FieldLogRecorder::status() const {
  std::lock_guard lock(mutex_);
  if (!armed_) return {};
  // `fields` is doubly optional: the outer level is set whenever a recording is armed, and an
  // empty inner one means whole players.
  return {.active = true, .path = utf8_lossy(armed_->path.string()), .lines = armed_->lines, .fields = armed_->fields};
}

bool FieldLogRecorder::active() const {
  std::lock_guard lock(mutex_);
  return armed_.has_value();
}

void FieldLogRecorder::write(const Json& live_snapshot, std::uint64_t unix_ms) {
  std::lock_guard lock(mutex_);
  if (!armed_) return;
  // Bytes that are not valid UTF-8 are replaced instead of making dump throw. An indent of -1
  // keeps the text on one line, and line feeds inside strings are escaped, so the one added below
  // is the only one.
  std::string text = field_log_line(live_snapshot, armed_->fields, unix_ms).dump(-1, ' ', false,
                                                                                  Json::error_handler_t::replace);
  text.push_back('\n');
  ssize_t written = ::write(armed_->fd, text.data(), text.size());
  // An error (-1) or a short count does not raise the line count.
  if (written == static_cast<ssize_t>(text.size())) ++armed_->lines;
}

void field_log_write(FieldLogRecorder& recorder, const Json& live_snapshot) {
  recorder.write(live_snapshot, unix_ms_now());
}

}  // namespace qm::recorder

/*
 * Holds recent log events in a bounded ring in memory and writes them out as JSON lines on
 * request. An event is filtered, packed into a FlightEntry and pushed under the ring's lock; an
 * error then asks for a dump, so it is already in the ring by that time. A dump first passes the
 * cooldown, then takes a snapshot, writes one file and prunes the older ones. The ring and the
 * time of the last dump are shared by all threads, each behind its own lock, while the guard
 * against nested dumps belongs to the thread.
 */
#include "diag/flight_recorder.h"

#include <immintrin.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>
#include <fstream>
#include <mutex>

#include "diag/diag_clock.h"
#include "diag/diag_state.h"
#include "diag/session_marker.h"
#include "util/utf8.h"
#include "util/json.h"
#include "util/text.h"
#include "util/thread.h"

namespace qm::diag {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = QM_TARGET("diag::ring");
constexpr std::string_view kPanicTarget = QM_TARGET("telemetry::panic");
// The backend client's HTTP library; its own chatter would crowd the ring.
constexpr std::string_view kHttpClientPrefix = "curl";
// Bounds the wait for the ring's lock, so that a dump gives up rather than hangs.
constexpr int kSnapshotAttempts = 64;
constexpr std::size_t kDumpsKept = 3;

FlightRecorderState& ring() { return diag_state().flight; }

// Set while this thread writes a dump: what the dump itself logs is neither
// recorded nor able to start a second dump.
thread_local bool t_flight_dump_active = false;

std::string_view thread_label() {
  if (on_main_thread()) return "main";
  const std::string& name = current_thread_name();
  return name.empty() ? std::string_view("unnamed") : std::string_view(name);
}

bool is_dump_name(const std::string& name) {
  return name.size() >= 7 && utf8_valid(name) && starts_with(name, "flight-") && ends_with(name, ".jsonl");
}

// Dump names start with a UTC stamp, so sorting by name sorts by age. With five dumps the loop
// removes indexes 0 and 1, because 2 + 3 is no longer below 5. A file that cannot be removed is
// passed over.
void keep_newest_dumps(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  std::vector<fs::path> dumps;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (is_dump_name(it->path().filename().string())) dumps.push_back(it->path());
  }
  if (dumps.size() <= kDumpsKept) return;
  std::sort(dumps.begin(), dumps.end());
  for (std::size_t i = 0; i + kDumpsKept < dumps.size(); ++i) fs::remove(dumps[i], ec);
}

}  // namespace

// Must count as FlightEntry's constructor does, which works out the same figure without calling
// this.
std::size_t flight_record_size(const FlightRecord& r) {
  std::size_t size = r.target.size() + r.thread.size() + r.msg.size() + (r.loc ? r.loc->size() : 0) + 64;
  for (const auto& [key, value] : r.fields) size += key.size() + value.size() + 8;
  return size;
}

namespace {

// The new entry goes in first and the oldest leave until both caps hold. An entry larger than the
// byte cap on its own therefore empties the ring, itself included.
void ring_push(FlightEntry entry) {
  ring().ring.with([&](FlightRing& r) {
    r.bytes += entry.size();
    r.records.push_back(std::move(entry));
    while (!r.records.empty() && (r.records.size() > kFlightMaxRecords || r.bytes > kFlightMaxBytes)) {
      const std::size_t size = r.records.front().size();
      // Stops at zero, since the unsigned count would otherwise wrap to a huge value and evict
      // everything.
      r.bytes = size > r.bytes ? 0 : r.bytes - size;
      r.records.pop_front();
    }
  });
}

// The event's fields other than "message", each name once with its last
// value, ordered by name as the record's map orders them.
std::span<const FlightEntry::FieldView> sorted_fields(const log::Record& event) {
  // Reused from event to event to save an allocation. The returned span holds until this thread's
  // next call, and its views point into the event. Fields b=1, a=2, b=3 come out as a=2, b=3.
  thread_local std::vector<FlightEntry::FieldView> t_fields;
  t_fields.clear();
  for (const log::Field& field : event.fields) {
    if (field.name == "message") continue;
    auto same = std::find_if(t_fields.begin(), t_fields.end(), [&](const auto& f) { return f.first == field.name; });
    if (same != t_fields.end()) same->second = field.value;
    else t_fields.emplace_back(field.name, field.value);
  }
  std::sort(t_fields.begin(), t_fields.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return t_fields;
}

}  // namespace

void flight_recorder_push(FlightRecord record) { ring_push(FlightEntry::of(record)); }

// Works on views into the event and into local buffers throughout; the FlightEntry built at the
// end copies the texts, so nothing borrowed outlives the call.
void flight_recorder_on_event(const log::Record& event) {
  if (t_flight_dump_active) return;
  if (starts_with(event.target, kHttpClientPrefix)) return;
  std::string_view msg = event.message;
  const log::Field* bridged_target = nullptr;
  for (const log::Field& field : event.fields) {
    // A relayed record carries its real target in this field, so the HTTP client's prefix has to
    // be looked for here as well as in the event's own target.
    if (field.name == "log.target") bridged_target = &field;
    else if (field.name == "message") msg = field.value;
  }
  if (bridged_target) {
    std::string_view bridged = bridged_target->value;
    while (!bridged.empty() && bridged.front() == '"') bridged.remove_prefix(1);
    while (!bridged.empty() && bridged.back() == '"') bridged.remove_suffix(1);
    if (starts_with(bridged, kHttpClientPrefix)) return;
  }
  std::optional<std::string_view> loc;
  char loc_text[512];
  // The 12 spare bytes cover the colon and the up to 10 digits of a 32-bit line number, so files
  // of up to 499 bytes need no allocation.
  if (!event.file.empty() && event.line > 0 && event.file.size() + 12 < sizeof loc_text) {
    std::memcpy(loc_text, event.file.data(), event.file.size());
    char* end = loc_text + event.file.size();
    *end++ = ':';
    end = std::to_chars(end, loc_text + sizeof loc_text, event.line).ptr;
    loc = std::string_view(loc_text, static_cast<std::size_t>(end - loc_text));
  }
  // Declared at this level because loc may point into it until the entry is built.
  std::string long_loc;
  if (!loc && !event.file.empty() && event.line > 0) loc = long_loc = fmt::format("{}:{}", event.file, event.line);
  const std::string_view thread = thread_label();
  ring_push(FlightEntry({event.unix_ms(), log::level_upper(event.level), event.target, loc, thread, msg,
                         sorted_fields(event)}));
  if (event.level == log::Level::Error && event.target != kPanicTarget) (void)flight_recorder_dump("error", false);
}

// Only the packed entries are copied under the lock; unpacking them into separate strings happens
// after it is released, so logging threads are held up for less time.
std::vector<FlightRecord> flight_recorder_snapshot() {
  std::vector<FlightEntry> copy;
  for (int attempt = 0; attempt < kSnapshotAttempts; ++attempt) {
    if (ring().ring.try_with([&](const FlightRing& r) { copy.assign(r.records.begin(), r.records.end()); })) {
      std::vector<FlightRecord> records;
      records.reserve(copy.size());
      for (const FlightEntry& entry : copy) records.push_back(entry.record());
      return records;
    }
    _mm_pause();
  }
  return {};
}

std::string flight_record_json(const FlightRecord& r) {
  Json line = Json::object();
  line["ts"] = r.ts;
  line["level"] = r.level;
  line["target"] = r.target;
  if (r.loc) line["loc"] = *r.loc;
  line["thread"] = r.thread;
  line["msg"] = r.msg;
  if (!r.fields.empty()) {
    Json fields = Json::object();
    for (const auto& [key, value] : r.fields) fields[key] = value;
    line["fields"] = std::move(fields);
  }
  return json_dump(line);
}

// An unforced call within the cooldown returns before anything is read or written. A forced one
// skips the check but still restarts the cooldown.
std::optional<fs::path> flight_recorder_dump(const std::string& reason, bool force) {
  if (t_flight_dump_active) return std::nullopt;
  {
    // The check and the new time share one lock, so of two threads failing together only one goes
    // on. After a dump at 0 s, an unforced one is refused at 599 s and passes at 600 s. The time
    // is set before the outcome is known, so an attempt that writes nothing counts too.
    bool cooling = ring().last_dump.with([&](std::optional<MonoTime>& last_dump) {
      MonoTime now = diag_clock().mono();
      if (!force && last_dump && now - *last_dump < std::chrono::seconds(kFlightDumpCooldownS)) return true;
      last_dump = now;
      return false;
    });
    if (cooling) return std::nullopt;
  }
  // Any return added between here and the reset must clear the flag, or this thread's events would
  // go unrecorded from then on.
  t_flight_dump_active = true;
  std::optional<fs::path> written;
  std::vector<FlightRecord> records = flight_recorder_snapshot();
  if (!records.empty()) {
    fs::path folder = logs_dir();
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path path =
        folder / fmt::format("flight-{}-{}.jsonl", utc_compact_stamp(diag_clock().unix_ms()), reason);
    std::string buffer;
    buffer.reserve(records.size() * 160);
    for (const FlightRecord& record : records) {
      buffer += flight_record_json(record);
      buffer.push_back('\n');
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The stream is closed before the last check, because buffered bytes may reach the disk only
    // then and a full disk would show up no earlier.
    if (out && out.write(buffer.data(), static_cast<std::streamsize>(buffer.size())) && (out.close(), !out.fail())) {
      written = path;
      keep_newest_dumps(folder);
    }
  }
  // Cleared before the result is logged, so that line enters the ring like any other.
  t_flight_dump_active = false;
  if (written) {
    log::emit(log::Level::Info, kTarget, "flight recorder dumped",
              {log::F("reason", reason), log::F("path", written->string())});
  } else {
    log::emit(log::Level::Debug, kTarget, "flight recorder dump produced nothing", {log::F("reason", reason)});
  }
  return written;
}

std::size_t flight_recorder_bytes() {
  return ring().ring.with([](const FlightRing& r) { return r.bytes; });
}

}  // namespace qm::diag

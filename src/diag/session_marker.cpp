/*
 * Uses a small JSON file in the logs folder to tell whether the previous run ended cleanly: it
 * exists while a run is active and is deleted on a clean exit. session_previous_check must read it
 * before session_marker_write replaces it, and sorts what it finds into no usable record, a live
 * other instance or a crashed session. While another instance is flagged live, writing and clean
 * exit leave the file alone, until session_marker_claim clears the flag and takes the file over.
 * The outcome is kept in diag_state().marker for the logging step and other readers.
 */
#include "diag/session_marker.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "diag/diag_init.h"
#include "diag/diag_state.h"
#include "diag/log.h"
#include "diag/session_identity.h"
#include "platform/data_dir.h"
#include "platform/proc_info.h"
#include "util/json.h"
#include "util/text.h"
#include "util/time.h"

namespace qm::diag {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = QM_TARGET("diag");
constexpr std::string_view kSessionTarget = QM_TARGET("diag::session");
// The order must match the indexes in from_values, which also reads records stored as a plain
// array; the names must match those prev_session_json writes.
constexpr const char* kKeys[] = {"sessionId", "pid",         "appVersion", "product",    "startedAtMs",
                                 "lastSeenMs", "firstRun",   "debugBuild", "ingestBuild"};

SessionMarkerState& marker_state() { return diag_state().marker; }

void set_previous(PrevSession record) {
  marker_state().previous.put(std::move(record));
}

std::optional<std::string> read_marker_text() {
  std::ifstream in(session_marker_path(), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  // An empty file comes back as an empty string, not as nullopt; the parser then rejects it, so it
  // is still treated as unreadable.
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

void delete_marker() {
  std::error_code ec;
  // The error_code form does not throw, so a marker that is already gone or cannot be deleted is
  // passed over.
  fs::remove(session_marker_path(), ec);
}

bool read_string(const Json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get<std::string>();
  return true;
}
bool read_u64(const Json& v, std::uint64_t& out) {
  // Negative numbers and fractions are refused instead of being converted.
  if (!v.is_number_unsigned()) return false;
  out = v.get<std::uint64_t>();
  return true;
}
bool read_u32(const Json& v, std::uint32_t& out) {
  std::uint64_t wide = 0;
  // A value such as 4294967296 is refused, since narrowing it would turn it into process id 0.
  if (!read_u64(v, wide) || wide > 0xFFFFFFFFULL) return false;
  out = static_cast<std::uint32_t>(wide);
  return true;
}
bool read_bool(const Json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

// The nine values in record order.
Result<PrevSession> from_values(const Json* values[9]) {
  PrevSession r;
  // Evaluation stops at the first value of the wrong type, and the half-filled record is then
  // dropped.
  bool ok = read_string(*values[0], r.session_id) && read_u32(*values[1], r.pid) &&
            read_string(*values[2], r.app_version) && read_string(*values[3], r.product) &&
            read_u64(*values[4], r.started_at_ms) && read_u64(*values[5], r.last_seen_ms) &&
            read_bool(*values[6], r.first_run) && read_bool(*values[7], r.debug_build) &&
            read_bool(*values[8], r.ingest_build);
  if (!ok) return Err("session marker: a value has the wrong type");
  return r;
}

std::vector<log::Field> previous_fields(const PrevSession& record, bool with_first_run) {
  std::vector<log::Field> fields = {log::F("prev_session", record.session_id),
                                    log::F("prev_version", record.app_version), log::F("prev_pid", record.pid),
                                    log::F("lifetime_s", prev_session_lifetime_s(record))};
  if (with_first_run) fields.push_back(log::F("first_run", record.first_run));
  return fields;
}

}  // namespace

fs::path logs_dir() { return platform::app_data_dir() / "logs"; }
fs::path session_marker_path() { return logs_dir() / "session.active"; }

Json prev_session_json(const PrevSession& r) {
  Json j = Json::object();
  j["sessionId"] = r.session_id;
  j["pid"] = r.pid;
  j["appVersion"] = r.app_version;
  j["product"] = r.product;
  j["startedAtMs"] = r.started_at_ms;
  j["lastSeenMs"] = r.last_seen_ms;
  j["firstRun"] = r.first_run;
  j["debugBuild"] = r.debug_build;
  j["ingestBuild"] = r.ingest_build;
  return j;
}

std::string prev_session_serialize(const PrevSession& r) { return json_dump(prev_session_json(r)); }

// Accepts an object with the nine keys, where further keys are ignored, or an array of exactly
// nine values in kKeys order. A syntax error, missing key or wrong type becomes an error result
// that callers treat as no record.
Result<PrevSession> prev_session_deserialize(std::string_view text) {
  // A key given twice makes the record unreadable; the parser alone would
  // quietly keep the last one.
  bool duplicate = false;
  std::set<std::string> top_keys;
  Json::parser_callback_t watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Depth 1 is the top-level object, so {"pid":1,"pid":2} sets the flag while repeats inside
    // nested values do not. Returning true keeps the parsed element.
    if (event == Json::parse_event_t::key && depth == 1 && parsed.is_string())
      if (!top_keys.insert(parsed.get<std::string>()).second) duplicate = true;
    return true;
  };
  Json doc;
  try {
    doc = Json::parse(text.begin(), text.end(), watch);
  } catch (const std::exception& e) {
    return Errf("session marker: {}", e.what());
  }
  // These point into doc, which must therefore stay alive until from_values has copied the values
  // out.
  const Json* values[9];
  if (doc.is_object()) {
    if (duplicate) return Err("session marker: a key is given twice");
    for (int i = 0; i < 9; ++i) {
      auto it = doc.find(kKeys[i]);
      if (it == doc.end()) return Errf("session marker: missing key {}", kKeys[i]);
      values[i] = &*it;
    }
  } else if (doc.is_array() && doc.size() == 9) {
    for (int i = 0; i < 9; ++i) values[i] = &doc[static_cast<std::size_t>(i)];
  } else {
    return Err("session marker: not a record");
  }
  return from_values(values);
}

std::uint64_t prev_session_lifetime_s(const PrevSession& r) {
  // last_seen_ms is the time of the marker's last write, so the lifetime ends there and not at the
  // crash itself. Part seconds are dropped, 5,999 ms giving 5, and a clock that was set back gives
  // 0 instead of a wrapped difference.
  return r.last_seen_ms < r.started_at_ms ? 0 : (r.last_seen_ms - r.started_at_ms) / 1000;
}

// A live process id alone proves little, because the system reuses ids; the process must also
// carry this executable's file name, ignoring ASCII case. If the own name cannot be determined the
// answer is false, so that it cannot match another empty name.
bool session_pid_is_live_app(std::uint32_t pid) {
  std::string own = to_lower_ascii(platform::executable_path().filename().string());
  if (own.empty()) return false;
  auto info = platform::process_info(pid);
  return info && to_lower_ascii(info->name) == own;
}

void session_previous_check() {
  auto text = read_marker_text();
  Result<PrevSession> record = text ? prev_session_deserialize(*text) : Err("unreadable");
  if (!record) {
    std::error_code ec;
    // A marker that exists but cannot be understood is deleted without recording a previous
    // session, so nothing is reported as a crash.
    if (fs::exists(session_marker_path(), ec)) delete_marker();
    return;
  }
  // A marker with our own process id cannot belong to another running instance: the id was reused,
  // so the record counts as a session that ended uncleanly.
  if (record->pid != platform::current_pid() && session_pid_is_live_app(record->pid)) {
    marker_state().another_instance_live.store(true);
    return;
  }
  delete_marker();
  set_previous(std::move(*record));
}

// Reports only what is already in the shared state, so it has to run after session_previous_check.
void session_previous_check_log() {
  if (another_instance_live()) log::info(kTarget, "another instance is already running; handing over and exiting");
  if (auto previous = previous_session_get())
    log::emit(log::Level::Warn, kTarget, "previous session did not shut down cleanly (crash or forced kill)",
              previous_fields(*previous, true));
}

void session_marker_claim() {
  // The exchange lets one caller through and makes repeated calls harmless. The flag must be down
  // before the write at the end, which returns at once while it is set.
  if (!marker_state().another_instance_live.exchange(false)) return;
  log::info(kSessionTarget, "no other instance after all (it exited during our startup); claiming the session marker");
  auto text = read_marker_text();
  Result<PrevSession> record = text ? prev_session_deserialize(*text) : Err("unreadable");
  // The marker is read again because the other instance may have exited cleanly and deleted it, in
  // which case there is no crash to record.
  if (record && record->pid != platform::current_pid() && !session_pid_is_live_app(record->pid)) {
    log::emit(log::Level::Warn, kSessionTarget,
              "that instance left its session marker behind: it crashed while we started (crash or forced kill, "
              "evidence saved this launch)",
              previous_fields(*record, false));
    set_previous(std::move(*record));
  }
  session_marker_write();
}

bool another_instance_live() { return marker_state().another_instance_live.load(); }

std::optional<PrevSession> previous_session_get() {
  return marker_state().previous.get();
}

PrevSession session_marker_record() {
  PrevSession r;
  const std::string& id = current_session_id();
  // An id that has not been set yet is written as "unknown", so the record still carries a string
  // there.
  r.session_id = id.empty() ? "unknown" : id;
  r.pid = platform::current_pid();
  r.app_version = kAppVersion;
  r.product = "rarivuzaz";
  r.started_at_ms = process_start_ms();
  r.last_seen_ms = unix_ms_now();
  r.first_run = first_run_flag_set() && first_run_flag();
  return r;
}

void session_marker_write() {
  // The file belongs to the other instance while the flag is set; overwriting it would lose the
  // evidence if that one crashes.
  if (another_instance_live()) return;
  marker_state().marker_closed.with([](bool closed) {
    // Once the clean exit has closed the marker, a late write must not create the file again, or
    // the next start would report a crash. Each earlier write replaces the whole file and so
    // refreshes lastSeenMs.
    if (closed) return;
    std::string text = prev_session_serialize(session_marker_record());
    std::error_code ec;
    fs::create_directories(logs_dir(), ec);
    std::ofstream out(session_marker_path(), std::ios::binary | std::ios::trunc);
    // A file that cannot be opened is skipped without an error; the run then goes on without a
    // fresh marker.
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
  });
}

void session_mark_clean_exit() {
  if (another_instance_live()) return;
  // Takes the flag by reference, unlike the writer, because it changes it. Closing and deleting
  // share one callback, so later writes find the marker closed.
  marker_state().marker_closed.with([](bool& closed) {
    closed = true;
    delete_marker();
  });
}

}  // namespace qm::diag

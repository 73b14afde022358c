/*
 * Turns queued error records into batched reports. The thread's loop hands each record, or an
 * empty wait, to on_wake, which folds the record into the table through take_in and then flushes
 * if the interval has passed. A flush picks the entries that have something to report, builds one
 * JSON body and clears their counts only once the send has succeeded. The table, its index and the
 * flush time have no lock, so all calls on one worker must come from one thread.
 */
#include "telemetry/worker.h"

#include <sodium.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <atomic>

#include "backend/request.h"
#include "diag/diag_init.h"
#include "diag/log.h"
#include "diag/session_identity.h"
#include "util/utf8.h"
#include "diag/vitals.h"
#include "store/app_store.h"
#include "store/settings.h"
#include "telemetry/scrub.h"
#include "util/json.h"

namespace qm::telemetry {
namespace {

constexpr std::string_view kTarget = QM_TARGET("telemetry");
constexpr std::string_view kErrorsPath = "/rarivuzaz/errors";

// Shared by the whole process, so the notice about a full table is logged once however many
// records are dropped.
std::atomic<bool> g_table_full_noticed{false};

void append_lower(std::string& out, UChar32 c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
    return;
  }
  // The full mapping of one character on its own: no neighbours, no locale.
  UChar one[2];
  std::int32_t one_length = 0;
  U16_APPEND_UNSAFE(one, one_length, c);
  UChar lower[8];
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t lower_length = u_strToLower(lower, 8, one, one_length, "", &status);
  // When the mapping fails the character is written back unchanged, so the output still holds
  // something for it.
  if (U_FAILURE(status)) {
    lower_length = 0;
    U16_APPEND_UNSAFE(lower, lower_length, c);
  }
  // One character can map to several: U+0130 becomes "i" followed by U+0307, hence the loop.
  for (std::int32_t i = 0; i < lower_length;) {
    UChar32 mapped;
    U16_NEXT_UNSAFE(lower, i, mapped);
    char bytes[4];
    std::int32_t n = 0;
    U8_APPEND_UNSAFE(bytes, n, mapped);
    out.append(bytes, static_cast<std::size_t>(n));
  }
}

std::string sha256_hex(std::string_view data) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * sizeof digest);
  for (unsigned char b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// rss, cpu, flags and uptime of the latest vitals sample, when there is one.
std::optional<std::string> vitals_text(std::uint64_t now_ms) {
  auto sample = diag::vitals_ring_latest();
  if (!sample) return std::nullopt;
  std::uint64_t start = diag::process_start_ms();
  // The comparison keeps the unsigned subtraction from wrapping when the clock reads earlier than
  // the start. Whole minutes are reported: 150000 ms gives 2.
  std::uint64_t up_min = now_ms > start ? (now_ms - start) / 60000 : 0;
  return fmt::format("rss={}mb cpu={:.1f} attached={} recording={} up={}m", sample->rss_mb, sample->cpu_pct,
                     sample->attached, sample->recording, up_min);
}

Result<std::string> post_errors(const std::string& body) {
  return backend::backend_request("POST", kErrorsPath, body, true);
}

}  // namespace

std::string telemetry_normalise_message(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  const auto length = static_cast<std::int32_t>(message.size());
  bool in_digits = false;
  for (std::int32_t i = 0; i < length;) {
    std::int32_t start = i;
    UChar32 c;
    U8_NEXT(message.data(), i, length, c);
    bool digit = c >= '0' && c <= '9';
    if (digit) {
      // Only the first digit of a run writes the mark, so "Slot 12 of 340" becomes "slot # of #"
      // and messages that differ in their numbers share a fingerprint.
      if (!in_digits) out.push_back('#');
    } else if (c < 0) {
      out.append(message.substr(start, i - start));  // not text: kept as it is
    } else {
      append_lower(out, c);
    }
    in_digits = digit;
  }
  return out;
}

std::string telemetry_fingerprint(std::string_view app_version, const TelemetryRecord& record) {
  std::string data;
  // The zero bytes keep neighbouring parts apart: without them "ab" with "c" would hash like "a"
  // with "bc".
  data.append(app_version).push_back('\0');
  data.append(telemetry_source_tag(record.source)).push_back('\0');
  data.append(record.module).push_back('\0');
  data.append(telemetry_normalise_message(record.message));
  return sha256_hex(data);
}

TelemetryWorker::TelemetryWorker(std::shared_ptr<store::AppStore> store, const Clock& clock, Send send)
    : store_(std::move(store)),
      clock_(clock),
      send_(send ? std::move(send) : Send(post_errors)),
      app_version_(diag::kAppVersion),
      last_flush_(clock.mono()) {}

void TelemetryWorker::on_wake(std::optional<TelemetryRecord> record) {
  if (record) take_in(std::move(*record));
  // The cast drops fractions, so 44.9 s counts as 44 and does not flush yet.
  auto since = std::chrono::duration_cast<std::chrono::seconds>(clock_.mono() - last_flush_);
  if (since < kTelemetryFlushEvery) return;
  flush();
  // Set after a failed flush too, so a retry waits a full interval instead of following the next
  // record.
  last_flush_ = clock_.mono();
}

void TelemetryWorker::take_in(TelemetryRecord record) {
  std::string fingerprint = telemetry_fingerprint(app_version_, record);
  // Looked up before the size check, so known errors go on counting when the table is full. The
  // stored positions stay valid because entries are appended and not erased or reordered.
  if (auto it = index_.find(fingerprint); it != index_.end()) {
    std::uint64_t& count = entries_[it->second].count;
    // Stops at the maximum: wrapping to 0 would make flush treat the entry as having nothing to
    // report.
    if (count != UINT64_MAX) ++count;
    return;
  }
  if (entries_.size() >= kTelemetryMaxEntries) {
    if (!g_table_full_noticed.exchange(true))
      log::debug(kTarget, "telemetry: {} distinct errors this session — further new fingerprints dropped",
                 kTelemetryMaxEntries);
    return;
  }
  TelemetryEntry entry;
  entry.fingerprint = fingerprint;
  entry.module = std::move(record.module);
  // Scrubbed before it is cut, since a cut through a secret could leave a part that is no longer
  // recognised.
  entry.message = utf8_prefix(telemetry_scrub(record.message), kTelemetryMessageChars);
  if (record.context) entry.context = utf8_prefix(telemetry_scrub(*record.context), kTelemetryContextChars);
  entry.source = record.source;
  entry.count = 1;
  // The size before the append is the position the new entry is about to get.
  index_.emplace(std::move(fingerprint), entries_.size());
  entries_.push_back(std::move(entry));
}

void TelemetryWorker::flush() {
  MonoTime now = clock_.mono();
  std::vector<std::size_t> due;
  // With 60 entries due, the first 50 go now; once they are sent their counts are 0 and the other
  // 10 get their turn at a later flush.
  for (std::size_t i = 0; i < entries_.size() && due.size() < kTelemetryBatch; ++i) {
    const TelemetryEntry& e = entries_[i];
    if (e.count == 0) continue;
    if (e.last_sent && now - *e.last_sent < kTelemetryResendAfter) continue;
    due.push_back(i);
  }
  if (due.empty()) return;

  std::string body = body_of(due);
  Result<std::string> sent;
  {
    // Held just for the send; it is gone again before the failure line below is logged.
    TelemetrySuppression quiet;
    sent = send_(body);
  }
  // Counts and send times stay as they are on failure, so the same entries are due again at the
  // next flush.
  if (!sent) {
    log::debug(kTarget, "telemetry flush failed (will retry)");
    return;
  }
  for (std::size_t i : due) {
    entries_[i].count = 0;
    entries_[i].last_sent = now;
  }
}

std::string TelemetryWorker::body_of(const std::vector<std::size_t>& due) const {
  // Stays -1 when there is no store or the store has no account id.
  Json account = -1;
  if (store_)
    if (auto id = store::current_steam_account_id(*store_)) account = *id;
  std::optional<std::string> vitals = vitals_text(clock_.unix_ms());
  std::string session = diag::current_session_id();
  if (session.empty()) session = "unknown";

  Json items = Json::array();
  for (std::size_t i : due) {
    const TelemetryEntry& e = entries_[i];
    Json item = {{"fingerprint", e.fingerprint},
                 {"appVersion", app_version_},
                 {"accountId", account},
                 {"platform", "linux"},
                 {"source", telemetry_source_tag(e.source)},
                 {"module", e.module},
                 {"message", e.message},
                 {"context", e.context ? Json(*e.context) : Json(nullptr)},
                 {"count", e.count},
                 {"sessionId", session}};
    // Left out altogether without a sample, whereas a missing context is sent as null.
    if (vitals) item["vitals"] = *vitals;
    items.push_back(std::move(item));
  }
  return json_dump(Json{{"errors", std::move(items)}});
}

void telemetry_thread_run(Receiver<TelemetryRecord>& receiver, TelemetryWorker& worker, Millis wait) {
  while (true) {
    std::optional<TelemetryRecord> record = receiver.recv_for(wait);
    // A wait that merely timed out still reaches on_wake, so entries are flushed while no records
    // arrive.
    if (!record && receiver.disconnected()) return;
    worker.on_wake(std::move(record));
  }
}

void telemetry_thread(Receiver<TelemetryRecord> receiver, std::shared_ptr<store::AppStore> store) {
  TelemetryWorker worker(std::move(store), system_clock());
  // A record at second 44 is too early to flush and starts a new 45 s wait, so with nothing else
  // arriving the flush comes at about second 89.
  telemetry_thread_run(receiver, worker, kTelemetryFlushEvery);
}

}  // namespace qm::telemetry

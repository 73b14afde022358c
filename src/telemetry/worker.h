#pragma once
// The "telemetry" worker: the only consumer of the telemetry queue. Repeats
// fold into one entry per fingerprint (at most 100 per run); about every
// 45 s the due entries, at most 50, go to the backend in one POST to
// "/rarivuzaz/errors". An entry that was sent is due again only 900 s later,
// with the number of times it recurred meanwhile.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "telemetry/manager.h"
#include "util/channel.h"
#include "util/result.h"
#include "util/time.h"

namespace qm::store {
class AppStore;
}

namespace qm::telemetry {

inline constexpr std::size_t kTelemetryMaxEntries = 100;
inline constexpr std::size_t kTelemetryBatch = 50;
inline constexpr std::chrono::seconds kTelemetryFlushEvery{45};
inline constexpr std::chrono::seconds kTelemetryResendAfter{900};
inline constexpr std::size_t kTelemetryMessageChars = 1024;
inline constexpr std::size_t kTelemetryContextChars = 4000;

struct TelemetryEntry {
  std::string fingerprint;
  std::string module;
  std::string message;                 // scrubbed and cut
  std::optional<std::string> context;  // scrubbed and cut
  TelemetrySource source = TelemetrySource::Error;
  std::uint64_t count = 0;  // occurrences not yet reported
  std::optional<MonoTime> last_sent;
};

// The message as the fingerprint sees it: every run of ASCII digits becomes
// one "#", every other character its Unicode lower-case mapping.
std::string telemetry_normalise_message(std::string_view message);

// SHA-256 (lowercase hex) of version, source tag, module and the normalised
// message, each of the first three followed by a zero byte.
std::string telemetry_fingerprint(std::string_view app_version, const TelemetryRecord& record);

class TelemetryWorker {
 public:
  // Sends one request body; the backend's answer or its error text.
  using Send = std::function<Result<std::string>(const std::string& body)>;

  // `send` defaults to an authenticated POST to "/rarivuzaz/errors". Each
  // entry names the account signed in when it is sent, as `store` holds it
  // (none: no account).
  TelemetryWorker(std::shared_ptr<store::AppStore> store, const Clock& clock, Send send = {});

  // One wake-up of the loop: takes in the record that arrived (if any), then
  // flushes when 45 s or more have passed since the last flush ended.
  void on_wake(std::optional<TelemetryRecord> record);

  void take_in(TelemetryRecord record);
  void flush();

  const std::vector<TelemetryEntry>& entries() const { return entries_; }

 private:
  std::string body_of(const std::vector<std::size_t>& due) const;

  std::shared_ptr<store::AppStore> store_;
  const Clock& clock_;
  Send send_;
  std::string app_version_;
  // Insertion order is the table's order: the first 50 due entries go first.
  std::vector<TelemetryEntry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
  MonoTime last_flush_;
};

// The body of the "telemetry" thread. Returns once every sending end of the
// queue is gone; what is still pending is dropped.
void telemetry_thread(Receiver<TelemetryRecord> receiver, std::shared_ptr<store::AppStore> store);

// The same loop with its parts given; `wait` is the longest wait for a record.
void telemetry_thread_run(Receiver<TelemetryRecord>& receiver, TelemetryWorker& worker, Millis wait);

}  // namespace qm::telemetry

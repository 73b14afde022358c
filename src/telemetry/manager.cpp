/*
 * Carries error records from their producers through a channel to one receiver. manager_new makes
 * the channel and must run first, since enqueue drops records while there is no sender. A
 * per-thread flag, raised during each send, tells the log hook to skip what the sending itself
 * logs.
 */
#include "telemetry/manager.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace qm::telemetry {
namespace {

thread_local bool t_suppressed = false;

}  // namespace

std::string_view telemetry_source_tag(TelemetrySource source) {
  switch (source) {
    case TelemetrySource::Panic: return "panic";
    case TelemetrySource::Error: return "error";
    case TelemetrySource::Warning: return "warning";
    case TelemetrySource::Crash: return "crash";
    case TelemetrySource::Js: return "js";
  }
  return "error";
}

bool blank_text(std::string_view text) {
  std::int32_t i = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    // U8_NEXT moves i on and yields a negative value for malformed bytes; those count as content,
    // so a garbled message is still queued.
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

std::shared_ptr<TelemetryManager> TelemetryQueue::manager_new() {
  auto manager = std::make_shared<TelemetryManager>();
  auto [sender, receiver] = channel<TelemetryRecord>();
  manager->receiver.put(std::move(receiver));
  std::lock_guard lock(mutex_);
  // Set once and never cleared: the queue stays open for the whole run.
  if (!sender_) sender_.emplace(std::move(sender));
  return manager;
}

void TelemetryQueue::enqueue(TelemetryRecord record) {
  if (blank_text(record.message)) return;
  std::optional<Sender<TelemetryRecord>> sender;
  {
    // The sender is copied under the lock but used after it, so a send that comes back into
    // enqueue cannot deadlock on mutex_.
    std::lock_guard lock(mutex_);
    sender = sender_;
  }
  if (!sender) return;
  TelemetrySuppression quiet;
  (void)sender->send(std::move(record));
}

TelemetryQueue& telemetry_queue() {
  static TelemetryQueue* queue = new TelemetryQueue();  // producers run to the process's end
  return *queue;
}

std::shared_ptr<TelemetryManager> telemetry_manager_new() { return telemetry_queue().manager_new(); }
void telemetry_enqueue(TelemetryRecord record) { telemetry_queue().enqueue(std::move(record)); }

bool telemetry_suppressed() { return t_suppressed; }

// Keeps the earlier value, so when an inner guard ends the outer one still holds.
TelemetrySuppression::TelemetrySuppression() : was_set_(t_suppressed) { t_suppressed = true; }
TelemetrySuppression::~TelemetrySuppression() { t_suppressed = was_set_; }

}  // namespace qm::telemetry

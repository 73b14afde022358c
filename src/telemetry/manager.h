#pragma once
// Error telemetry's entry: the record every producer fills in, the one
// process-wide queue that carries records to the "telemetry" worker, and the
// managed state that holds the worker's end of it until the setup step
// hands it over.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "util/channel.h"
#include "util/locked.h"
#include "util/owned_threads.h"

namespace qm::telemetry {

// Which producer made a record; the tag travels to the backend and feeds the
// fingerprint.
enum class TelemetrySource { Panic, Error, Warning, Crash, Js };

// "panic", "error", "warning", "crash", "js".
std::string_view telemetry_source_tag(TelemetrySource source);

struct TelemetryRecord {
  std::string module;
  std::string message;
  std::optional<std::string> context;
  TelemetrySource source = TelemetrySource::Error;
};

struct TelemetryManager {
  Locked<std::optional<Receiver<TelemetryRecord>>> receiver;

  // Moves the receiving end out; the second call finds nothing.
  std::optional<Receiver<TelemetryRecord>> take_receiver() { return receiver.take(); }

  // The "telemetry" worker's; whoever starts it there closes the queue at
  // its stop.
  ThreadOwner threads{"telemetry"};
};

// Where records are sent. The first manager made on it keeps its sending end
// for good; later managers get a queue nobody sends on.
class TelemetryQueue {
 public:
  // Creates a channel and returns the manager holding its receiving end.
  std::shared_ptr<TelemetryManager> manager_new();
  // Queues a record without waiting, from any thread (a panicking one too).
  // Dropped silently when its message is blank or no manager exists yet.
  void enqueue(TelemetryRecord record);

 private:
  std::mutex mutex_;
  std::optional<Sender<TelemetryRecord>> sender_;
};

// The program's queue, which every producer feeds.
TelemetryQueue& telemetry_queue();

// The same on the program's queue.
std::shared_ptr<TelemetryManager> telemetry_manager_new();
void telemetry_enqueue(TelemetryRecord record);

// While set on a thread, the log hook queues nothing for that thread's
// warnings and errors: telemetry's own sending must not feed itself.
bool telemetry_suppressed();

class TelemetrySuppression {
 public:
  TelemetrySuppression();
  ~TelemetrySuppression();
  TelemetrySuppression(const TelemetrySuppression&) = delete;
  TelemetrySuppression& operator=(const TelemetrySuppression&) = delete;

 private:
  bool was_set_;
};

// True when the text is empty or only Unicode white space.
bool blank_text(std::string_view text);

}  // namespace qm::telemetry

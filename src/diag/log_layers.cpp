/*
 * Turns each log record into output for one destination: stdout, the session file's writer or a
 * forwarder installed at run time. A layer names its level through max_level and handles a record
 * in on_event. Forwarding layers look up their slot anew for each record, so they can be built
 * before any forwarder is installed. The three slots share one mutex, held only while a pointer is
 * swapped or copied.
 */
#include "diag/log_layers.h"

#include <cstdio>
#include <mutex>

#include "diag/log_level.h"
#include "diag/log_line_cap.h"

namespace qm::diag {
namespace {

struct Forwarders {
  std::mutex mutex;
  std::shared_ptr<LogForwarder> flight, ui, telemetry;
};

Forwarders& forwarders() {
  static Forwarders value;
  return value;
}

void set_slot(std::shared_ptr<LogForwarder>& slot, LogForwarder forwarder) {
  std::lock_guard lock(forwarders().mutex);
  // An empty function is stored as a null pointer, so passing one clears the slot and the layer's
  // single pointer test is enough to skip the call.
  slot = forwarder ? std::make_shared<LogForwarder>(std::move(forwarder)) : nullptr;
}

// Returns a copy of the pointer, so the lock is released before the caller runs the forwarder. The
// copy keeps a forwarder alive if it is replaced during its call, and a forwarder may itself set a
// slot without deadlocking.
std::shared_ptr<LogForwarder> read_slot(std::shared_ptr<LogForwarder>& slot) {
  std::lock_guard lock(forwarders().mutex);
  return slot;
}

class ConsoleLayer final : public log::Layer {
 public:
  explicit ConsoleLayer(bool colour) : colour_(colour) {}
  log::Level max_level() const override { return log::Level::Info; }
  void on_event(const log::Record& record) override {
    std::string coloured;
    if (colour_) coloured = log_line_capped(log::format_line(record, true));
    const std::string& line = colour_ ? coloured : plain_line(record);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  bool colour_;
};

class ForwardingLayer final : public log::Layer {
 public:
  ForwardingLayer(log::Level level, std::shared_ptr<LogForwarder> Forwarders::*slot) : level_(level), slot_(slot) {}
  log::Level max_level() const override { return level_; }
  void on_event(const log::Record& record) override {
    if (auto forwarder = read_slot(forwarders().*slot_)) (*forwarder)(record);
  }

 private:
  log::Level level_;
  std::shared_ptr<LogForwarder> Forwarders::*slot_;
};

class SessionFileLayer final : public log::Layer {
 public:
  explicit SessionFileLayer(std::shared_ptr<LogFileWriter> writer) : writer_(std::move(writer)) {}
  // Asked afresh on each call, so an override applies without rebuilding the layer. The check may
  // itself emit an event when it reverts an expired override.
  log::Level max_level() const override { return log_level_override_check(); }
  void on_event(const log::Record& record) override { writer_->push(plain_line(record)); }

 private:
  std::shared_ptr<LogFileWriter> writer_;
};

}  // namespace

const std::string& plain_line(const log::Record& record) {
  // The text is cached in the record itself, so the returned reference is valid only as long as
  // the record.
  if (!record.plain_line_made) record.plain_line_made = log_line_capped(log::format_line(record, false));
  return *record.plain_line_made;
}

void set_flight_recorder_forwarder(LogForwarder f) { set_slot(forwarders().flight, std::move(f)); }
void set_ui_log_forwarder(LogForwarder f) { set_slot(forwarders().ui, std::move(f)); }
void set_telemetry_forwarder(LogForwarder f) { set_slot(forwarders().telemetry, std::move(f)); }

std::unique_ptr<log::Layer> make_console_layer(bool colour) { return std::make_unique<ConsoleLayer>(colour); }
std::unique_ptr<log::Layer> make_flight_recorder_layer() {
  return std::make_unique<ForwardingLayer>(log::Level::Debug, &Forwarders::flight);
}
std::unique_ptr<log::Layer> make_ui_log_layer() {
  return std::make_unique<ForwardingLayer>(log::Level::Info, &Forwarders::ui);
}
std::unique_ptr<log::Layer> make_telemetry_layer() {
  return std::make_unique<ForwardingLayer>(log::Level::Warn, &Forwarders::telemetry);
}
std::unique_ptr<log::Layer> make_session_file_layer(std::shared_ptr<LogFileWriter> writer) {
  return std::make_unique<SessionFileLayer>(std::move(writer));
}

}  // namespace qm::diag

#pragma once
// The pieces every telemetry test shares: the process-wide queue's receiving
// end (the first manager of the process keeps the sender), and a log
// pipeline with a capturing layer beside the real interface and telemetry
// layers, fed by the installed hook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "diag/flight_recorder.h"
#include "diag/log.h"
#include "fixtures/backend_world.h"
#include "diag/log_layers.h"
#include "telemetry/log_hook.h"
#include "telemetry/manager.h"

namespace qm::telemetry::testing {

// Sets or clears one environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline Receiver<TelemetryRecord>& queue() {
  static Receiver<TelemetryRecord> receiver = [] {
    auto manager = telemetry_manager_new();
    return std::move(*manager->take_receiver());
  }();
  return receiver;
}

inline std::vector<TelemetryRecord> drain() {
  std::vector<TelemetryRecord> out;
  while (auto record = queue().try_recv()) out.push_back(std::move(*record));
  return out;
}

struct Seen {
  log::Level level;
  std::string target;
  std::string message;
  std::vector<log::Field> fields;
};

class Pipeline {
 public:
  explicit Pipeline(UiLogTarget ui_target = {}) {
    (void)qm::testing::BackendWorld::get();  // dumps land in its data folder
    (void)queue();
    drain();
    diag::flight_recorder_reset_for_test();
    std::vector<std::unique_ptr<log::Layer>> layers;
    layers.push_back(std::make_unique<Capture>(state_));
    layers.push_back(diag::make_flight_recorder_layer());
    diag::set_flight_recorder_forwarder(diag::flight_recorder_on_event);
    layers.push_back(diag::make_ui_log_layer());
    layers.push_back(diag::make_telemetry_layer());
    log::install_layers(std::move(layers));
    log_hook_install(std::move(ui_target));
  }
  ~Pipeline() {
    log::install_layers({});
    diag::set_ui_log_forwarder({});
    diag::set_telemetry_forwarder({});
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  std::vector<Seen> events() const {
    std::lock_guard lock(state_->mutex);
    return state_->events;
  }
  std::vector<Seen> with_message(const std::string& part) const {
    std::vector<Seen> out;
    for (auto& e : events())
      if (e.message.find(part) != std::string::npos) out.push_back(e);
    return out;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::vector<Seen> events;
  };
  class Capture final : public log::Layer {
   public:
    explicit Capture(std::shared_ptr<State> state) : state_(std::move(state)) {}
    log::Level max_level() const override { return log::Level::Trace; }
    void on_event(const log::Record& r) override {
      std::lock_guard lock(state_->mutex);
      state_->events.push_back({r.level, std::string(r.target), r.message, r.fields});
    }

   private:
    std::shared_ptr<State> state_;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace qm::telemetry::testing

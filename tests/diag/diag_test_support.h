/*
 * Lets a diagnostics test run with its own data folder, its own log layers and a clock that stands
 * still until moved. The Scoped types put global state in place when constructed and take it back
 * when destroyed, so two of one kind should not overlap. ScopedPipeline feeds each event to the
 * capture layer and to the flight recorder, so a test can check the log lines and the recorder's
 * effects together.
 */
#pragma once
// Fixtures shared by the diagnostics tests: a temporary data folder, a
// captured log pipeline and a clock the test moves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "diag/diag_clock.h"
#include "diag/flight_recorder.h"
#include "diag/log.h"
#include "diag/log_layers.h"
#include "support/scoped_diag_state.h"
#include "support/scoped_env.h"
#include "util/time.h"

namespace qm::diag::test {

namespace fs = std::filesystem;

// A fresh data folder through LOCALAPPDATA, removed afterwards.
class ScopedDataDir {
 public:
  const fs::path& root() const { return dir_.path(); }
  fs::path data() const { return root() / "quillmarsh-companion"; }
  fs::path logs() const { return data() / "logs"; }

 private:
  // Declared before the variable, which needs its path; destruction runs the other way, so the
  // variable goes before the folder does.
  qm::test::TempDir dir_{"qm-diag"};
  qm::test::ScopedEnv local_app_data_{"LOCALAPPDATA", dir_.path().string()};
};

struct Captured {
  log::Level level;
  std::string target;
  std::string message;
  std::vector<log::Field> fields;
  // Gives the first field of that name, or a marker text that has() tests for, so a field must not
  // hold that text itself.
  std::string field(const std::string& name) const {
    for (const auto& f : fields)
      if (f.name == name) return f.value;
    return "<missing>";
  }
  bool has(const std::string& name) const { return field(name) != "<missing>"; }
};

class CaptureLayer final : public log::Layer {
 public:
  log::Level max_level() const override { return log::Level::Debug; }
  void on_event(const log::Record& r) override {
    // Events can arrive from several threads, so the list is touched only under the lock.
    std::lock_guard lock(mutex);
    events.push_back({r.level, std::string(r.target), r.message, r.fields});
  }
  // Returns copies, which stay valid when later events make the list grow.
  std::vector<Captured> with_message(const std::string& message) {
    std::lock_guard lock(mutex);
    std::vector<Captured> out;
    for (const auto& e : events)
      if (e.message == message) out.push_back(e);
    return out;
  }
  std::size_t count(const std::string& message) { return with_message(message).size(); }
  void clear() {
    std::lock_guard lock(mutex);
    events.clear();
  }
  std::mutex mutex;
  std::vector<Captured> events;
};

// Installs a capturing layer beside the flight-recorder layer for one test,
// over a fresh diagnostics state.
class ScopedPipeline {
 public:
  ScopedPipeline() {
    auto owned = std::make_unique<CaptureLayer>();
    // Taken before ownership moves to the log; the pointer is good only until the layers are next
    // replaced.
    capture = owned.get();
    std::vector<std::unique_ptr<log::Layer>> layers;
    layers.push_back(std::move(owned));
    layers.push_back(make_flight_recorder_layer());
    log::install_layers(std::move(layers));
    set_flight_recorder_forwarder(flight_recorder_on_event);
  }
  ~ScopedPipeline() {
    log::install_layers({});
    set_flight_recorder_forwarder(nullptr);
  }
  qm::test::ScopedDiagState state;  // first: in place before the layers, gone after them
  CaptureLayer* capture;
};

// Puts a manual clock in charge of every diagnostic timer.
class ScopedClock {
 public:
  // Starts at a fixed number of milliseconds since the Unix epoch. The diagnostics keep the
  // member's address, so the destructor unhooks it before the member goes.
  explicit ScopedClock(std::uint64_t start_ms = 1'760'000'000'000ULL) : clock(start_ms) { set_diag_clock(&clock); }
  ~ScopedClock() { set_diag_clock(nullptr); }
  void advance(std::chrono::milliseconds by) { clock.advance(by); }
  ManualClock clock;
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A folder that does not exist gives an empty list through the error code instead of an exception,
// so dumps can be counted before the first is written. Sorting is needed because a directory has
// no set order; for names with a time stamp it also means oldest first.
inline std::vector<std::string> names_in(const fs::path& folder, const std::string& prefix = "") {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qm::diag::test

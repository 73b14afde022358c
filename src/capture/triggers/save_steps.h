#pragma once
// How long each step of one clip save took, for the debug log: a person
// who presses the clip key waits for all of them.
#include <chrono>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace qm::capture {

class SaveSteps {
 public:
  // Ends the step running since the previous mark (or the start).
  void mark(std::string_view step) {
    const auto now = std::chrono::steady_clock::now();
    steps_ += fmt::format("{}{} {} ms", steps_.empty() ? "" : ", ", step, milliseconds(now - last_));
    last_ = now;
  }
  // "cut 120 ms, thumbnail and probe 95 ms, …"
  const std::string& steps() const { return steps_; }
  long long total_ms() const { return milliseconds(std::chrono::steady_clock::now() - began_); }

 private:
  static long long milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  }

  std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_ = began_;
  std::string steps_;
};

}  // namespace qm::capture

#pragma once
// Two monitors side by side on the test's X screen, each 960x1080, the
// right one primary (RandR 1.5), for as long as the object lives.
#include <memory>

namespace qm::capture::testing {

class SideBySideMonitors {
 public:
  SideBySideMonitors();
  ~SideBySideMonitors();
  SideBySideMonitors(const SideBySideMonitors&) = delete;
  SideBySideMonitors& operator=(const SideBySideMonitors&) = delete;
  bool made() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace qm::capture::testing

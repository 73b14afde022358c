#pragma once
// A fresh diagnostics state (flight recorder, vitals, watchdogs, session
// marker) for one scope. The state is never freed: a detached thread the
// test started may still log into it after the scope ends.
#include "diag/diag_state.h"

namespace qm::test {

class ScopedDiagState {
 public:
  ScopedDiagState() : state_(new diag::DiagState()) { diag::set_diag_state(state_); }
  ScopedDiagState(const ScopedDiagState&) = delete;
  ScopedDiagState& operator=(const ScopedDiagState&) = delete;
  ~ScopedDiagState() { diag::set_diag_state(nullptr); }
  diag::DiagState& state() { return *state_; }

 private:
  diag::DiagState* state_;
};

}  // namespace qm::test

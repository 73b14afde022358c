#include "diag/diag_state.h"

namespace qm::diag {
namespace {

std::atomic<DiagState*> g_state{nullptr};

DiagState& program_state() {
  static DiagState* state = new DiagState();  // never destroyed: detached threads log to the end
  return *state;
}

}  // namespace

DiagState& diag_state() {
  DiagState* state = g_state.load(std::memory_order_acquire);
  return state ? *state : program_state();
}

void set_diag_state(DiagState* state) { g_state.store(state, std::memory_order_release); }

}  // namespace qm::diag

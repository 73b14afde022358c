#pragma once
namespace qm::diag {
// One retention pass over the logs folder (thread "diag-prune").
void log_prune_thread();
}  // namespace qm::diag

#include "diag/log_prune.h"

namespace qm::diag {
void log_prune_thread() {}
}  // namespace qm::diag

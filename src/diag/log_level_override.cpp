#include "diag/log_level.h"

namespace qm::diag {

// Until a temporary override exists, the current level is the answer.
log::Level log_level_override_check() { return current_log_level(); }

}  // namespace qm::diag

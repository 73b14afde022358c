#pragma once
// The clock every diagnostic timer reads. It is the system clock unless a
// test puts its own in place, so expiries, cool-downs and stalls can be
// exercised without waiting for them.
#include "util/time.h"

namespace qm::diag {

const Clock& diag_clock();
// nullptr restores the system clock. The clock must outlive its use.
void set_diag_clock(const Clock* clock);

}  // namespace qm::diag

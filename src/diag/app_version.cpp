#include "diag/diag_init.h"

namespace qm::diag {

// The project's version, alone in its file. A release build defines the
// version in its own main file instead: the linker then never takes this
// file out of the library (and names both, should it ever need them), so
// the next release builds that one file again rather than every library
// that reports the version.
extern const char* const kAppVersion = QM_APP_VERSION;

}  // namespace qm::diag

#include "util/free_memory.h"

#include <malloc.h>

namespace qm {

void release_free_memory() { malloc_trim(0); }

}  // namespace qm

#pragma once
// Equality of JSON documents as a reader of the text sees them: object
// members are compared by key whatever their order, and numbers by kind and
// value (an integer never equals a floating-point number, 1 is not 1.0).
// ordered_json's own == does neither, so state documents that decide
// whether to publish again compare through this.
#include "util/json.h"

namespace qm {

bool json_equal(const Json& a, const Json& b);

}  // namespace qm

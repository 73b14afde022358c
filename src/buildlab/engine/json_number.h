#pragma once
// The one rule by which a free catalog value becomes a number: numbers as
// they are, text by its digits, signs and points ("-30%" is -30, "12.5 m"
// is 12.5), everything else 0. Never fails.
#include "util/json.h"

namespace qm::buildlab {

double json_number(const Json& value);

}  // namespace qm::buildlab

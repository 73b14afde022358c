#pragma once
// The codecs of a value that must be null, shared by the record codecs and
// the record tables' enumerations.
#include "util/record_codec.h"

namespace qm::record {

// The member of an enumeration written as an object must hold null.
const Codec& enum_member_value_codec();

}  // namespace qm::record

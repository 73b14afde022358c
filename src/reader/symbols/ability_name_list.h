#pragma once
// The built-in name list that seeds the string-token map: 787 lower-case
// names, 19,380 bytes.
#include <string_view>

namespace qm::reader {

extern const std::string_view ABILITY_NAME_LIST;

}  // namespace qm::reader

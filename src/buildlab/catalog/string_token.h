#pragma once
// The game names items, abilities and the sources of modifiers by the
// string token of their class name: the program's token hash over the name
// with its ASCII letters lower-cased (other bytes, UTF-8 included, unchanged).
#include <cstdint>
#include <string_view>

namespace qm::buildlab {

std::uint32_t string_token(std::string_view name);

}  // namespace qm::buildlab

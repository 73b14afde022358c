#pragma once
// The display names of the game's heroes by hero id.
#include <cstdint>
#include <string>

namespace qm::reader {

// The hero's name; the empty text for 0 and below, "Hero {id}" for an id
// the table does not know (a hero newer than this program).
std::string hero_display_name(std::int32_t hero_id);

}  // namespace qm::reader

#pragma once
// The salts of one match as the game's resident metadata response holds
// them.
#include <cstdint>

namespace qm::reader {

struct SaltsRecord {
  std::uint32_t cluster = 0;
  std::uint32_t metadata_salt = 0;
  std::uint32_t replay_salt = 0;
  std::uint32_t result = 0;
  std::uint32_t valid_through = 0;
  std::uint32_t processing_through = 0;
  bool operator==(const SaltsRecord&) const = default;
};

}  // namespace qm::reader

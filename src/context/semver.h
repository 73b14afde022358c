#pragma once
// Semantic versions, as the updater compares them (1.0.10 is newer than 1.0.4).
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace qm::context {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // after '-', empty when none
  std::string build;  // after '+', ignored in comparisons

  std::string text() const;
  // A pre-release orders before its release; identifiers compare
  // numerically when both are numbers, else as text.
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

Result<SemVer> semver_parse(std::string_view text);

}  // namespace qm::context

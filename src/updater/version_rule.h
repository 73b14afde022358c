#pragma once
// Which published version the updater accepts. The stable channel takes any
// version that differs from the running one, lower ones too, so a user who
// leaves the experimental channel is offered the stable release again. The
// experimental channel takes only greater versions, and there two builds of
// one version are ordered by their build metadata, which plain semantic
// version order ignores.
#include <compare>
#include <optional>
#include <string>

#include "context/semver.h"

namespace qm::updater {

enum class ReleaseChannel { Stable, Experimental };

// Experimental exactly for the text "experimental"; anything else, or no
// text, is stable.
ReleaseChannel release_channel_from(const std::optional<std::string>& text);

// Major, minor, patch, pre-release, then build metadata: no metadata orders
// first; identifiers compare numerically when both are digits, a number
// before a word, words as text, and a longer list after its own prefix.
std::strong_ordering version_compare_with_build(const context::SemVer& a, const context::SemVer& b);

bool update_version_accept(ReleaseChannel channel, const context::SemVer& current, const context::SemVer& offered);

}  // namespace qm::updater

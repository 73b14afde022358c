/*
 * Checks which offered version each release channel accepts over the current one, and how a
 * setting's text picks the channel. One table runs through update_version_accept for both
 * channels, so each row shows where they part.
 */
#include <gtest/gtest.h>

#include "updater/version_rule.h"

namespace qm::updater {
namespace {

// Dereferences the parse result unchecked, so every text in the table must be a valid semantic
// version.
context::SemVer v(const char* text) { return *context::semver_parse(text); }

// Stable accepts a step back: 1.0.4 to 1.0.3 passes there and fails on experimental. Identical
// versions are refused on both, and build metadata counts as a difference. Numeric parts compare
// as numbers, so beta.10 is above beta.2.
TEST(VersionRule, StableTakesAnyDifferenceExperimentalOnlyGreater) {
  struct Case {
    const char* current;
    const char* offered;
    bool stable;
    bool experimental;
  } cases[] = {
      {"1.0.4", "1.0.5", true, true},
      {"1.0.4", "1.0.4", false, false},
      {"1.0.4", "1.0.3", true, false},
      {"1.1.0-beta.1", "1.0.9", true, false},
      {"1.0.4", "1.0.10", true, true},
      {"1.0.5-beta.2", "1.0.5-beta.10", true, true},
      {"1.0.5-beta.1", "1.0.5", true, true},
      {"1.0.5", "1.0.5-beta.1", true, false},
      // Build metadata orders two builds of one version, after pre-release.
      {"1.0.5", "1.0.5+build.2", true, true},
      {"1.0.5+build.2", "1.0.5", true, false},
      {"1.0.5+build.2", "1.0.5+build.10", true, true},
      {"1.0.5+build.10", "1.0.5+build.2", true, false},
      {"1.0.5+7", "1.0.5+exp", true, true},
      {"1.0.5+build.2", "1.0.5+build.2.1", true, true},
      {"1.0.5+build.2", "1.0.5+build.2", false, false},
      {"1.0.5+build.02", "1.0.5+build.2", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("{} -> {}", c.current, c.offered));
    EXPECT_EQ(update_version_accept(ReleaseChannel::Stable, v(c.current), v(c.offered)), c.stable);
    EXPECT_EQ(update_version_accept(ReleaseChannel::Experimental, v(c.current), v(c.offered)), c.experimental);
  }
}

// The match neither trims nor folds case, and an absent setting falls back to stable like any
// unknown text.
TEST(VersionRule, OnlyTheExactTextExperimentalSelectsThatChannel) {
  EXPECT_EQ(release_channel_from("experimental"), ReleaseChannel::Experimental);
  for (const char* text : {"Experimental", " experimental", "experimental ", "stable", ""})
    EXPECT_EQ(release_channel_from(std::string(text)), ReleaseChannel::Stable) << text;
  EXPECT_EQ(release_channel_from(std::nullopt), ReleaseChannel::Stable);
}

}  // namespace
}  // namespace qm::updater

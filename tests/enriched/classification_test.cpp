// The class-name tables and the text operations over them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "enriched/classification.h"

namespace qm::enriched {
namespace {

// The match name is the class name with its leading prefixes stripped again and again, underscores
// dropped and letters lowered: CCitadel_Ability_CAbility_CCitadel_X_2 loses three prefixes and
// ends as x2. The short key also depends on the slot, so the same Hook class gives hook in slot 1
// and ult in slot 3.
TEST(AbilityNames, ShortKeyAndMatchName) {
  struct Case {
    std::int32_t slot;
    std::string class_name;
    std::string short_key;
    std::string match_name;
  };
  const Case cases[] = {
      {3, "CCitadel_Ability_Hook", "ult", "hook"},
      {1, "CCitadel_Ability_Hook", "hook", "hook"},
      {1, "CCitadel_Ability_Bebop_Laser", "Bebop_Laser", "beboplaser"},
      {0, "CAbility_Drifter_ShadowMark", "shadowMark", "driftershadowmark"},
      {1, "CCitadel_Ability_Lash_Flog", "flog", "lashflog"},
      {1, "CCitadel_Ability_", "", ""},
      {1, "CCitadel_Ability_CCitadel_Ability_Foo", "Foo", "foo"},
      {2, "CCitadel_Ability_CAbility_CCitadel_X_2", "X_2", "x2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.class_name);
    EXPECT_EQ(ability_short_key(c.slot, c.class_name), c.short_key);
    EXPECT_EQ(ability_match_name(c.class_name), c.match_name);
  }
}

// A change of case, a longer name or a trailing space each make the lookup miss, and a miss is
// nullopt rather than an empty kind.
TEST(CcKinds, ExactWholeNameOnly) {
  struct Case {
    std::string name;
    std::optional<std::string> kind;
  };
  const Case cases[] = {
      {"CCitadel_Modifier_Stunned", "stun"},
      {"CCitadel_Modifier_DiminishingSlow", "slow"},
      {"CCitadel_Modifier_Warden_CrowdControl_Debuff", "slow"},
      {"CCitadel_Modifier_TossUp", "knockup"},
      {"ccitadel_modifier_stunned", std::nullopt},
      {"CCitadel_Modifier_Stunned_Extra", std::nullopt},
      {"CCitadel_Modifier_Stunned ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto kind = cc_kind_of_modifier(c.name);
    EXPECT_EQ(kind ? std::optional<std::string>(std::string(*kind)) : std::nullopt, c.kind);
  }
  // Every kind has its own index for the name tables.
  for (const auto& row : CC_MODIFIER_KINDS) {
    EXPECT_LT(cc_kind_index(row.kind), kCcKindCount) << row.kind;
  }
  // Pins lockdown to the last index, so a kind placed after it makes this line fail.
  EXPECT_EQ(cc_kind_index("lockdown"), kCcKindCount - 1);
}

TEST(SourceNormalise, KeepsDigitsDropsNonAscii) {
  EXPECT_EQ(modifier_source_normalise("ability_lash_flog_01"), "abilitylashflog01");
  // The two escaped bytes are one UTF-8 letter and both are dropped. The space after \xA9 also
  // ends the escape; a B directly behind it would be read as another hex digit.
  EXPECT_EQ(modifier_source_normalise("Caf\xC3\xA9 Blast!"), "cafblast");
  EXPECT_EQ(modifier_source_normalise(""), "");
  // A source keeps its ability prefix while the match name has lost it, so the two are compared by
  // containment: abilitylashflog holds lashflog.
  EXPECT_TRUE(text_contains(modifier_source_normalise("ability_lash_flog"), ability_match_name("CCitadel_Ability_Lash_Flog")));
  EXPECT_TRUE(text_contains("anything", ""));
}

// The lookup returns indices into SIGNATURE_DEBUFFS, not the rows themselves.
TEST(SignatureRows, LookedUpByDebuffClass) {
  auto tossup = signature_rows_for("CCitadel_Modifier_TossUp");
  ASSERT_EQ(tossup.size(), 1U);
  EXPECT_EQ(SIGNATURE_DEBUFFS[tossup[0]].key, "groundStrike");
  EXPECT_TRUE(signature_rows_for("CCitadel_Modifier_Nothing").empty());
  for (std::size_t i = 0; i < SIGNATURE_DEBUFFS.size(); ++i) {
    auto rows = signature_rows_for(SIGNATURE_DEBUFFS[i].debuff_class);
    // Membership is tested instead of equality, so several rows may share one debuff class.
    EXPECT_NE(std::find(rows.begin(), rows.end(), i), rows.end()) << i;
  }
}

}  // namespace
}  // namespace qm::enriched

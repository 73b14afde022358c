// The match id behind the game-rules proxy, over memory made in the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "reader/fake_memory.h"
#include "reader/core/game_rules.h"
#include "reader/attachment_stand_in.h"

namespace qm::reader {
namespace {

// kOther is never mapped, so following an entity placed there cannot yield the match id.
constexpr std::uint64_t kProxy = 0x10'0000, kRules = 0x20'0000, kOther = 0x30'0000;
// Wider than 32 bits, so a read of only four bytes would not give this value.
constexpr std::uint64_t kMatchId = 0x1'2345'6789;

EntityEntry entity(std::string class_name, std::uint64_t address) {
  return {std::make_shared<const std::string>(std::move(class_name)), address};
}

TEST(GameRulesMatchId, ThroughTheFirstProxy) {
  test::FakeMemory memory;
  memory.map(kProxy, 0x1000);
  memory.map(kRules, 0x100);
  memory.put_u64(kRules + 0x40, kMatchId);
  ReaderCore reader;
  // A reference into the reader's own attachment: the later changes to the fields show in
  // reader.schema() at once.
  SchemaIndex& schema = qm::test::attachment_stand_in(reader).schema;
  schema.class_fields["C_CitadelGameRulesProxy"]["m_pGameRules"] = 0x20;
  schema.class_fields["C_CitadelGameRules"]["m_unMatchID"] = 0x40;

  struct Case {
    const char* what;
    std::uint64_t rules_pointer;
    std::uint64_t match_id;
  } cases[] = {
      {"a game-rules object", kRules, kMatchId},
      {"0xFFFF is no pointer", 0xFFFF, 0},
      {"0x10000 is one, but nothing is there", 0x10000, 0},
      {"null", 0, 0},
  };
  // The name must match in full, so the longer "ProxyX" is passed over. Of the two real proxies
  // the first counts; the second lies in unmapped memory.
  const std::vector<EntityEntry> entities = {entity("C_CitadelGameRulesProxyX", kOther), entity("C_CitadelTeam", kOther),
                                             entity("C_CitadelGameRulesProxy", kProxy),
                                             entity("C_CitadelGameRulesProxy", kOther)};
  for (const Case& c : cases) {
    memory.put_u64(kProxy + 0x20, c.rules_pointer);
    EXPECT_EQ(game_rules_match_id(reader.schema(), memory, entities), c.match_id) << c.what;
  }

  // Restores a good pointer after the null of the last case, so that the zeros below come from the
  // entities alone.
  memory.put_u64(kProxy + 0x20, kRules);
  EXPECT_EQ(game_rules_match_id(reader.schema(), memory, {}), 0u) << "no proxy";
  EXPECT_EQ(game_rules_match_id(reader.schema(), memory, std::vector{entity("C_CitadelGameRulesProxy", kOther)}), 0u)
      << "an unreadable proxy";

  // Without m_pGameRules in the schema the proxy keeps it at 0x5F0.
  schema.class_fields["C_CitadelGameRulesProxy"].clear();
  // Offset 0x5F0 lies inside the 0x1000 bytes mapped for the proxy.
  memory.put_u64(kProxy + 0x5F0, kRules);
  EXPECT_EQ(game_rules_match_id(reader.schema(), memory, entities), kMatchId);
  // Without m_unMatchID there is no fallback.
  schema.class_fields["C_CitadelGameRules"].clear();
  EXPECT_EQ(game_rules_match_id(reader.schema(), memory, entities), 0u);
}

}  // namespace
}  // namespace qm::reader

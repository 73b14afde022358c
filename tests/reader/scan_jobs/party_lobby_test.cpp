// The party and lobby scan over the fake game's resident party members,
// member blocks, parties and lobbies, and the snapshot it leaves behind.
#include <gtest/gtest.h>

#include "fake_game/gc_objects.h"
#include "jobs_test_support.h"
#include "reader/core/reader_core.h"
#include "reader/core/reader_attach.h"
#include "reader/attachment_stand_in.h"
#include "reader/fake_game_suite.h"
#include "reader/held_reader.h"
#include "reader/scan_jobs/party_lobby_scan.h"
#include "reader/memory_scans/scan_gate.h"
#include "support/page_json.h"

namespace qm::reader::test {
namespace {

constexpr std::uint32_t kOwn = 111'222'333;
constexpr std::uint32_t kLonely = 111'222'444;
// The lobby holds the low half of the match id where the scan looks.
constexpr std::uint64_t kMatch = (2ull << 32) + 31'000'007;

struct PartyScene {
  std::uint64_t client_base = 0;
};

fake_game::Layout build_party_scene(PartyScene& scene) {
  fake_game::Layout layout;
  scene.client_base = layout.place("client.base");
  fake_game::GcObjectWriter gc(layout);
  const std::uint64_t own = gc.party_member({.searched_id = kOwn, .account_id = kOwn, .persona_name = "Quill"});
  std::vector<std::uint64_t> others;
  for (std::uint32_t i = 0; i < 3; ++i)
    others.push_back(gc.party_member({.account_id = 5001 + i, .persona_name = "Friend " + std::to_string(i)}));
  // Found by the account search but another player once rendered; it leads
  // to a party whose own member has no name.
  const std::uint64_t decoy = gc.party_member({.searched_id = kOwn, .account_id = 5010, .persona_name = "Decoy"});
  const std::uint64_t nameless = gc.party_member({.account_id = kOwn});

  const std::uint64_t four[] = {own, others[0], others[1], others[2]};
  const std::uint64_t three[] = {own, others[0], others[1]};
  const std::uint64_t unnamed[] = {decoy, nameless};
  gc.party(1001, four);
  gc.party(1003, unnamed);
  gc.party(1002, three);
  gc.party(1004, three);  // as small, later: the earlier stays

  const std::uint64_t lonely = gc.party_member({.searched_id = kLonely, .account_id = kLonely, .persona_name = "Solo"});
  const std::uint64_t lonely_list[] = {lonely, others[0]};
  gc.party(2001, lonely_list, 0);
  gc.party(2002, lonely_list, 13);

  gc.lobby(0, kMatch);
  gc.lobby(555, kMatch + (1ull << 33));
  gc.lobby(777, kMatch);
  return layout;
}

class PartyLobbyTest : public FakeGameSuite<PartyScene, build_party_scene> {
 protected:
  // The scan of the game, keeping its document where the reader's commands
  // keep it: in the attachment.
  // The document as its text reads, null for none.
  Json scan(std::uint64_t match_id) {
    const auto kept = held(reader_, [](ReaderCore& r) { return qm::test::attachment_stand_in(r).party_lobby; });
    return qm::test::page_json(party_lobby_scan_job(*reader_.scan_memory(), *kept,
                                                    static_cast<std::uint32_t>(game_->pid()), scene_->client_base,
                                                    match_id));
  }
  Json kept() { return qm::test::page_json(reader_.party_lobby_kept()); }

  GameReader reader_;
  SteamHome home_;
};

TEST_F(PartyLobbyTest, TheSmallestNamedPartyAndTheMatchingLobby) {
  home_.set_active_user(kOwn);
  Json document = scan(kMatch);
  std::vector<std::string> keys;
  for (auto it = document.begin(); it != document.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"local_account_id", "in_party", "in_lobby", "party", "lobby"}));
  EXPECT_EQ(document["local_account_id"], kOwn);
  EXPECT_EQ(document["in_party"], true);
  EXPECT_EQ(document["party"]["party_id"], "1002");
  ASSERT_EQ(document["party"]["members"].size(), 3u);
  EXPECT_EQ(document["party"]["members"][0]["persona_name"], "Quill");
  EXPECT_EQ(document["in_lobby"], true);
  EXPECT_EQ(document["lobby"]["lobby_id"], "777");
  EXPECT_EQ(document["lobby"]["match_id"], std::to_string(kMatch));
  EXPECT_EQ(kept(), document);
}

TEST_F(PartyLobbyTest, MemberCountsOutsideOneToTwelveAndMatchZeroFindNothing) {
  home_.set_active_user(kLonely);
  Json document = scan(0);
  EXPECT_EQ(json_dump(document),
            R"({"local_account_id":111222444,"in_party":false,"in_lobby":false,"party":null,"lobby":null})");
}

TEST_F(PartyLobbyTest, WithoutAnActiveAccountTheLobbyIsStillFound) {
  Json document = scan(kMatch);
  EXPECT_EQ(document["local_account_id"], 0);
  EXPECT_EQ(document["in_party"], false);
  EXPECT_TRUE(document["party"].is_null());
  EXPECT_EQ(document["lobby"]["lobby_id"], "777");
}

TEST_F(PartyLobbyTest, ABusyGateAnswersWithTheSnapshotWhichAResetForgets) {
  home_.set_active_user(kOwn);
  {
    auto other = scan_gate_try_enter("history");
    EXPECT_TRUE(scan(kMatch).is_null());
  }
  Json document = scan(kMatch);
  {
    auto other = scan_gate_try_enter("history");
    EXPECT_EQ(scan(0), document);
  }
  reader_.with_reader(reader_reset);
  EXPECT_FALSE(reader_.party_lobby_kept());
}

}  // namespace
}  // namespace qm::reader::test

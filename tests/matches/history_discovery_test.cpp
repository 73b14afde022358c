// The history discovery pass over fake games holding resident scoreboards,
// against a real app.db, the fake backend and Steam's registry file under a
// HOME of the test's own.
#include "matches/history_discovery.h"

#include <future>
#include <thread>

#include "avail_fixture.h"
#include "fake_game/fake_game.h"
#include "fake_game/scan_objects.h"
#include "fixtures/eventually.h"
#include "reader/core/reader_core.h"
#include "reader/scan_jobs/jobs_test_support.h"
#include "reader/reader_test_support.h"
#include "reader/memory_scans/match_info.h"

namespace qm::matches::testing {
namespace {

constexpr std::uint32_t kAccount = 77;
// Each id is named after what the pass meets: the backend has the match, the account did not play
// in it, its record is already "unavailable", its memory is gone by the time of the capture, or
// the ingest turns it down.
constexpr std::uint64_t kOnBackend = 41'000'001;
constexpr std::uint64_t kSpectated = 41'000'002;
constexpr std::uint64_t kRetired = 41'000'003;
constexpr std::uint64_t kGone = 41'000'004;
constexpr std::uint64_t kRefused = 41'000'005;

// The offsets come from the reader's own lookup, so the fake players are laid out by the same
// numbers and not by a second copy kept here. The values have to stay in the order of the
// PlayerOffsets members.
fake_game::PlayerOffsets player_offsets() {
  auto at = [](std::string_view field) {
    return *reader::proto_field_offset(reader::ReflectionOverlay{}, "CMsgMatchMetaDataContents.Players", field);
  };
  return {at("account_id"), at("hero_id"), at("team"), at("kills"), at("deaths"), at("assists"), at("net_worth")};
}

// Four matches of the account and one it only watched.
fake_game::Layout resident_scoreboards() {
  fake_game::Layout layout;
  const std::uint32_t heroes[] = {1, 2, 3, 4, 5, 6};
  for (std::uint64_t match_id : {kOnBackend, kSpectated, kRetired, kGone, kRefused}) {
    auto players = fake_game::match_players(heroes);
    // Whether a match is the account's own depends on finding its id among the players. The
    // spectated match keeps only the made-up ones and so is resident but not "mine".
    if (match_id != kSpectated) players[2].account_id = kAccount;
    fake_game::match_info_place(layout, {.match_id = match_id, .players = players}, player_offsets());
  }
  return layout;
}

class HistoryDiscoveryTest : public AvailTest {
 protected:
  // The pass gets this fixture's gate, so a test can hold it or look into it. The real capture is
  // copied out before its slot is overwritten; a wrapper that read ops_.capture when called would
  // end up calling itself.
  HistoryDiscoveryTest() {
    ops_.gate = &gate_;
    const auto real_capture = ops_.capture;
    ops_.capture = [real_capture](std::uint32_t pid, std::uint64_t client_base, std::uint64_t match_id) {
      // This one left the game's memory after the scan.
      if (match_id == kGone) return Json{{"error", "match 41000004 is no longer resident"}};
      return real_capture(pid, client_base, match_id);
    };
  }

  static Result<fake_game::FakeGame> game(const fake_game::Layout& layout) { return fake_game::FakeGame::start(layout); }
  // The reply as the page reads it.
  Json scan(pid_t pid) {
    return *json_parse(
        record::interface_text(history_discovery_scan(matches::match_work(app_), 0x180000000, static_cast<std::uint32_t>(pid), ops_)));
  }
  // Finds out by entering the gate itself, so a pass that did not give it back makes the attempt
  // fail.
  bool gate_free() { return gate_.try_enter("probe").has_value(); }

  reader::test::SteamHome steam_;
  reader::ScanGate gate_;
  DiscoveryOps ops_ = discovery_ops_real(std::make_shared<reader::ScanMemory>());
};

// The gate is held by someone else all along. The reply still speaks of the account and not of a
// running scan, which shows that the account is looked up before the gate is tried.
TEST_F(HistoryDiscoveryTest, WithoutSteamsAccountTheGateIsNeverTouched) {
  auto held = gate_.try_enter("history");
  ASSERT_TRUE(held);
  // Pid 1 is only a filler: the pass ends before it opens any process.
  EXPECT_EQ(json_dump(scan(1)), R"({"error":"local account id unavailable"})");
  // An active user of 0 means that nobody is signed in and is handled like a missing one.
  steam_.set_active_user(0);
  EXPECT_EQ(json_dump(scan(1)), R"({"error":"local account id unavailable"})");
  ASSERT_TRUE(gate_.holder());
  EXPECT_EQ(gate_.holder()->name, "history");
}

TEST_F(HistoryDiscoveryTest, AWaitingPriorityCaptureMakesThePassStepAsideFromAFreeGate) {
  steam_.set_active_user(kAccount);
  // Holding the gate first is what forces the capture on the other thread to wait.
  auto held = gate_.try_enter("history");
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  std::thread capture([&] {
    // The wait step blocks on the promise instead of sleeping for a while, so the capture stays
    // pending for as long as the pass needs to look.
    auto entered = gate_.enter_priority([released](Millis) { released.wait(); });
    EXPECT_TRUE(entered);
    // When the gate came free before its first try, the capture holds it
    // until the pass has looked: the pass must step aside either way.
    released.wait();
  });
  // The gate may be released only after the capture is registered as waiting; before that, the
  // pass could find a free gate with no one in line and go ahead.
  EXPECT_TRUE(qm::testing::eventually([&] { return gate_.priority_pending() != 0; }));
  held->release();
  EXPECT_EQ(json_dump(scan(1)), R"({"skipped":"another scan is already running"})");
  // Given only after the scan's reply is in, or the capture could have come and gone before the
  // pass looked.
  go.set_value();
  capture.join();
}

TEST_F(HistoryDiscoveryTest, AGameThatEndedCannotBeOpenedAndLeavesTheGateFree) {
  steam_.set_active_user(kAccount);
  auto started = game({});
  ASSERT_TRUE(started) << started.error();
  const pid_t pid = started->pid();
  // The process has to be over before the scan, so that the pass fails after entering the gate and
  // must give it back on the error path.
  ASSERT_TRUE(started->exit());
  EXPECT_EQ(json_dump(scan(pid)), R"({"error":"could not open reader"})");
  EXPECT_TRUE(gate_free());
}

TEST_F(HistoryDiscoveryTest, NothingResidentIsAnEmptyPass) {
  steam_.set_active_user(kAccount);
  auto started = game({});
  ASSERT_TRUE(started) << started.error();
  QM_OPEN_OR_SKIP(opened, started->pid());
  Json result = scan(started->pid());
  // The duration differs from run to run, so only its type is checked before it is taken out and
  // the rest compared exactly.
  ASSERT_TRUE(result["scanSeconds"].is_number_float()) << json_dump(result);
  result.erase("scanSeconds");
  EXPECT_EQ(json_dump(result), R"({"ingested":[],"fromQuillmarsh":[],"alreadyTracked":0,"failed":[]})");
  EXPECT_EQ(log_.matching(log::Level::Info, "history-discovery: 0 resident match(es), 0 mine, scan took ").size(), 1u);
  EXPECT_TRUE(gate_free());
}

// Of the five resident matches four are the account's, and the reply accounts for each of them:
// one from the backend, one already tracked, two failed and none ingested.
TEST_F(HistoryDiscoveryTest, EachOfTheAccountsMatchesTakesItsOwnRoad) {
  steam_.set_active_user(kAccount);
  insert_raw(std::to_string(kRetired), R"({"matchId":"41000003","status":"unavailable"})", 1, "unavailable");
  MatchEndpoints::answer_match(kOnBackend, 200, MatchEndpoints::finished_match(kOnBackend));
  // The backend cannot answer for these two, which sends them on to the capture. One fails right
  // there, the other gets as far as the ingest.
  MatchEndpoints::answer_match(kGone, 500, "down");
  MatchEndpoints::answer_match(kRefused, 500, "down");
  MatchEndpoints::backend().reply(MatchEndpoints::kMetadataIngest, 400, R"({"error":"bad metadata"})");
  // With a capture in the cache this match has something to send up, and the 400 set above is what
  // refuses it.
  put_cached(kRefused, captured_match(kRefused, 0, 1800, 0, 3));
  auto started = game(resident_scoreboards());
  ASSERT_TRUE(started) << started.error();
  QM_OPEN_OR_SKIP(opened, started->pid());

  Json result = scan(started->pid());
  result.erase("scanSeconds");
  EXPECT_EQ(json_dump(result),
            R"({"ingested":[],"fromQuillmarsh":["41000001"],"alreadyTracked":1,"failed":[)"
            R"({"matchId":"41000004","error":"match 41000004 is no longer resident"},)"
            R"({"matchId":"41000005","error":"ingest rejected"}]})");
  EXPECT_EQ(log_.matching(log::Level::Info, "history-discovery: 5 resident match(es), 4 mine").size(), 1u);
  EXPECT_EQ(log_.matching(log::Level::Info, "history-discovery: match 41000001 already on Quillmarsh").size(), 1u);
  EXPECT_EQ(
      log_.matching(log::Level::Warn, "history-discovery: match 41000004 not ingested: match 41000004 is no longer")
          .size(),
      1u);

  // The backend's match got a record first, then the backend's data.
  const Json on_backend = json_parse(data_text("41000001")).value();
  EXPECT_EQ(on_backend["status"], "available");
  EXPECT_EQ(on_backend["source"], "in_game_history");
  EXPECT_EQ(on_backend["localPlayerAccountId"], "77");
  // The retired match cost no request, the watched one nothing at all.
  EXPECT_TRUE(MatchEndpoints::backend().requests_to(MatchEndpoints::match(kRetired)).empty());
  EXPECT_TRUE(MatchEndpoints::backend().requests_to(MatchEndpoints::match(kSpectated)).empty());
  EXPECT_EQ(data_text("41000002"), "<none>");
  // The refused one keeps its record, enriched from the capture.
  const Json refused = json_parse(data_text("41000005")).value();
  // A refused ingest does not raise the status: it stays "played" although the summary is now
  // filled in.
  EXPECT_EQ(refused["status"], "played");
  EXPECT_FALSE(refused["summary"].is_null()) << json_dump(refused);
  // Just one request, because the match whose capture failed never had anything to send.
  EXPECT_EQ(MatchEndpoints::backend().requests_to(MatchEndpoints::kMetadataIngest).size(), 1u);
  EXPECT_TRUE(gate_free());
}

}  // namespace
}  // namespace qm::matches::testing

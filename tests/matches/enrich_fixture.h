#pragma once
// The matches fixture with the outside world beside it: the fake backend
// and the fake public match-data service of the shared backend world, the
// metadata cache of the test's own data folder, and the log.
#include <string>

#include "fixtures/backend_world.h"
#include "fixtures/log_capture.h"
#include "matches_fixture.h"
#include "reader/metadata/cache_files.h"
#include "reader/metadata/gzip.h"
#include "reader/protoobj/match_metadata_ops.h"

namespace qm::matches::testing {

class EnrichTest : public MatchesTest {
 protected:
  // The world sets its variables before any test has a data folder of its own.
  static void SetUpTestSuite() { qm::testing::BackendWorld::get(); }
  EnrichTest() { service().clear(); }

  static qm::testing::FakeHttpServer& service() { return qm::testing::BackendWorld::get().match_data; }
  static std::string metadata_path(std::uint64_t match_id) {
    return "/v1/matches/" + std::to_string(match_id) + "/metadata";
  }

  // A captured match of one player, account 77.
  static reader::CMsgMatchMetaDataContents captured_match(std::uint64_t match_id, std::int32_t winning_team,
                                                          std::uint32_t duration_s, std::int32_t team,
                                                          std::uint32_t hero_id) {
    reader::CMsgMatchMetaDataContents contents;
    auto& info = contents.match_info.emplace();
    info.match_id = match_id;
    info.winning_team = winning_team;
    info.duration_s = duration_s;
    auto& player = info.players.emplace_back();
    player.account_id = 77;
    player.team = team;
    player.hero_id = hero_id;
    return contents;
  }

  // "match_{id}.pb.gz" as the capture writes it.
  void put_cached(std::uint64_t match_id, const reader::CMsgMatchMetaDataContents& contents) {
    auto bytes = reader::gzip_compress(reader::match_metadata_encode_contents(contents)).value();
    ASSERT_TRUE(reader::metadata_cache_write(reader::metadata_pb_file(match_id), bytes));
  }

  // The match's in_game_history row in one line, or "<none>".
  std::string in_game_row(const std::string& match_id) {
    auto rows = store_->query(
        "SELECT printf('%s acct=%s hero=%d result=%d team=%d modes=%d/%d start=%d dur=%d kda=%d/%d/%d nw=%d "
        "brawl=%d:%d avg=%d outcome=%d lowpri=%d', source, account_id, hero_id, match_result, player_team, "
        "match_mode, game_mode, start_time, duration_s, kills, deaths, assists, net_worth, brawl_score_team0, "
        "brawl_score_team1, brawl_avg_round_s, outcome, low_pri) FROM in_game_history WHERE match_id = ?1",
        {match_id});
    if (!rows || rows->empty() || !(*rows)[0][0].text()) return "<none>";
    return *(*rows)[0][0].text();
  }
  std::int64_t ledger_rows(const std::string& stage) {
    auto rows = store_->query("SELECT COUNT(*) FROM events WHERE subject_kind = 'match' AND stage = ?1", {stage});
    return rows && !rows->empty() ? (*rows)[0][0].integer().value_or(-1) : -1;
  }

  qm::testing::LogCapture log_;
};

}  // namespace qm::matches::testing

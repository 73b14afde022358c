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

  // The match's in_game_history row in one line ("null" for a NULL), or
  // "<none>".
  std::string in_game_row(const std::string& match_id) {
    auto rows = store_->query(
        "SELECT printf('%s acct=%s hero=%s result=%s team=%s modes=%s/%s start=%s dur=%s kda=%s/%s/%s nw=%s "
        "brawl=%s:%s avg=%s outcome=%s lowpri=%s', source, account_id, ifnull(hero_id, 'null'), "
        "ifnull(match_result, 'null'), ifnull(player_team, 'null'), ifnull(match_mode, 'null'), "
        "ifnull(game_mode, 'null'), ifnull(start_time, 'null'), ifnull(duration_s, 'null'), ifnull(kills, 'null'), "
        "ifnull(deaths, 'null'), ifnull(assists, 'null'), ifnull(net_worth, 'null'), "
        "ifnull(brawl_score_team0, 'null'), ifnull(brawl_score_team1, 'null'), ifnull(brawl_avg_round_s, 'null'), "
        "ifnull(outcome, 'null'), ifnull(low_pri, 'null')) FROM in_game_history WHERE match_id = ?1",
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

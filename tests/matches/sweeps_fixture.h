#pragma once
// The tracker's fixture with the game's replay service beside it: a
// loopback server that the replay host of the whole program points at, and
// the enrich records of the test's own metadata cache.
#include <string>

#include "avail_fixture.h"
#include "fixtures/fake_http_server.h"
#include "reader/metadata/cache_files.h"

namespace qm::matches::testing {

class SweepsTest : public AvailTest {
 protected:
  static constexpr std::int64_t kMinute = 60'000;
  static constexpr std::int64_t kHour = 3'600'000;
  static constexpr std::int64_t kDay = 86'400'000;

  SweepsTest() {
    MatchEndpoints::backend().reply(MatchEndpoints::kDetails, 200, "{}");
    MatchEndpoints::backend().reply(MatchEndpoints::kBuilds, 200, "{}");
  }

  void put_enrich(std::uint64_t match_id, const std::string& json) {
    ASSERT_TRUE(reader::metadata_cache_write_json(reader::enrich_record_file(match_id), json_parse(json).value()));
  }
  Json record(const std::string& match_id) {
    auto parsed = json_parse(data_text(match_id));
    return parsed ? *parsed : Json();
  }
  std::size_t details_requests() const { return MatchEndpoints::backend().requests_to(MatchEndpoints::kDetails).size(); }
  std::size_t builds_requests() const { return MatchEndpoints::backend().requests_to(MatchEndpoints::kBuilds).size(); }

  qm::testing::FakeHttpServer replay_;
  test::ScopedEnv replay_host_{"QUILLMARSH_REPLAY_HOST", "127.0.0.1:" + std::to_string(replay_.port())};
};

}  // namespace qm::matches::testing

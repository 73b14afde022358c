/*
 * Runs eight threads against one stored record, each raising its own flags and merging salts 200
 * times, then checks after the join that no flag was lost. The flag names carry thread and round,
 * so 8 * 200 = 1600 distinct keys are expected, and one recorded event for each.
 */
#include <thread>

#include "matches/record_store.h"
#include "matches/setters.h"
#include "matches/stages.h"
#include "matches_fixture.h"

namespace qm::matches::testing {
namespace {

using ConcurrencyTest = MatchesTest;

// Each change loads, changes and stores under one hold of the connection:
// without that, a writer storing its older copy drops another's flag.
TEST_F(ConcurrencyTest, FlagsAndSaltsFromManyThreadsOnOneRecordAreAllKept) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  insert_raw("77", R"({"matchId":"77","status":"played","clusterId":null})");
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        match_record_mark_stage(matches::match_work(app_), 77, fmt::format("flag_{}_{}", t, round));
        (void)match_record_merge_salts(*store_, "77",
                                       {.cluster_id = fmt::format("cluster_{}", t), .valid_through = round + 1});
      }
    });
  }
  for (auto& thread : threads) thread.join();

  auto record = match_record_load(*store_, "77");
  ASSERT_TRUE(record);
  int raised = 0;
  for (int t = 0; t < kThreads; ++t)
    for (int round = 0; round < kRounds; ++round)
      raised += record->value(fmt::format("flag_{}_{}", t, round), false) ? 1 : 0;
  EXPECT_EQ(raised, kThreads * kRounds);
  EXPECT_TRUE((*record)["clusterId"].get<std::string>().starts_with("cluster_"));
  // A merge fills only what is still missing. Each thread starts at round 0, so whichever merge
  // comes first stores 1, and the later values up to 200 leave it alone.
  EXPECT_EQ((*record)["validThrough"], 1);
  EXPECT_EQ(recorder_.events().size(), static_cast<std::size_t>(kThreads * kRounds));
}

}  // namespace
}  // namespace qm::matches::testing

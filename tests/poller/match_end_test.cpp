/*
 * Runs poller passes over a scripted reader whose one tick ends match 123, and checks what follows
 * from it: the match_ended event, the stored record and the start of the post-game worker. The
 * event takes its id from the reader, while the record and the worker use the id in the tick. A
 * worker start is written to the rig's recorder or to a test's own list. The script and the slots
 * are set before the Poller is built.
 */
#include "poller/match_end.h"

#include <gtest/gtest.h>

#include "matches/record_store.h"
#include "poller/poller_fixture.h"
#include "store/app_store.h"
#include "support/scoped_env.h"

namespace qm::poller::test {
namespace {

// A rig attached to a game whose tick ends match 123, with a store and the
// worker's start written down.
struct MatchEndRig : PollerRig {
  MatchEndRig() {
    use_store(store);
    reader->attaches = {{}};
    reader::LiveTick end = phase_tick("PostGame", true);
    end.match_end = reader::MatchEnd{4242, 123};
    end.roster.edit().match_state.match_id = "123";
    reader->ticks = {end};
    context.postmatch_spawn = [this](const PostmatchWork&, std::uint32_t pid, std::uint64_t base,
                                     std::uint64_t match_id) {
      recorder.note(fmt::format("postmatch({},{:#x},{})", pid, base, match_id));
    };
  }
  // Taking the calls empties the recorder, so a second call returns just the starts since the
  // first; the other host calls are dropped.
  std::vector<std::string> spawns() {
    std::vector<std::string> out;
    for (std::string& call : recorder.take())
      if (call.starts_with("postmatch")) out.push_back(std::move(call));
    return out;
  }

  // Comes before the store, whose initialiser opens a file in it.
  qm::test::TempDir dir;
  std::shared_ptr<store::AppStore> store = store::app_store_open_at(dir.path() / "app.db");
  qm::test::EventRecorder ended{app, {"match_ended"}};
};

TEST(PollerMatchEnd, LogsSendsStoresAndStartsTheWorkerInThatOrder) {
  MatchEndRig rig;
  rig.reader->event_id = 123;
  std::vector<std::string> order;
  auto status = rig.app.listen("match_status", [&](const Json&) { order.push_back("played"); });
  auto ended = rig.app.listen("match_ended", [&](const Json&) { order.push_back("ended"); });
  rig.context.postmatch_spawn = [&](const PostmatchWork&, std::uint32_t, std::uint64_t, std::uint64_t) {
    order.push_back("worker");
  };
  Poller poller(rig.context);
  rig.run_pass(poller);

  ASSERT_EQ(rig.ended.payloads().size(), 1u);
  // Compared as text, which also fixes the order of the keys and that unknown values are sent as
  // null.
  EXPECT_EQ(json_dump(rig.ended.payloads()[0]),
            R"({"match_id":"123","cluster_id":null,"metadata_salt":null,"replay_salt":null,"meta_url":null})");
  EXPECT_EQ(rig.logs.matching(log::Level::Info, "match_ended: match_id=123 cid=None mid=None").size(), 1u);
  EXPECT_EQ(order, (std::vector<std::string>{"ended", "played", "worker"}));
  EXPECT_TRUE(matches::match_record_exists(*rig.store, "123"));
  // The listeners write to `order`, which is destroyed before the rig, so they are removed first.
  rig.app.unlisten(status);
  rig.app.unlisten(ended);
}

TEST(PollerMatchEnd, WithoutARememberedIdTheEventSaysZeroAndTheRestUsesTheTicks) {
  MatchEndRig rig;
  Poller poller(rig.context);
  rig.run_pass(poller);
  ASSERT_EQ(rig.ended.payloads().size(), 1u);
  EXPECT_EQ(rig.ended.payloads()[0]["match_id"], "0");
  EXPECT_EQ(rig.logs.matching(log::Level::Info, "match_ended: match_id=0 cid=None mid=None").size(), 1u);
  EXPECT_TRUE(matches::match_record_exists(*rig.store, "123"));
  EXPECT_EQ(rig.spawns(), std::vector<std::string>{"postmatch(4242,0x180000000,123)"});
}

TEST(PollerMatchEnd, AReaderResetAfterTheStoreStartsNoWorker) {
  MatchEndRig rig;
  // The record's status event is sent while the pass is still running, so the detach falls between
  // the store and the worker's start.
  auto reset = rig.app.listen("match_status", [&](const Json&) { rig.reader->detach("reconnect"); });
  Poller poller(rig.context);
  rig.run_pass(poller);
  EXPECT_TRUE(matches::match_record_exists(*rig.store, "123"));
  EXPECT_TRUE(rig.spawns().empty());
  rig.app.unlisten(reset);
}

TEST(PollerMatchEnd, ATickWithoutAnEndDoesNothing) {
  MatchEndRig rig;
  // The same phase and in_match as the rig's tick but no match_end, so the phase alone must not
  // end a match.
  rig.reader->ticks = {phase_tick("PostGame", true)};
  Poller poller(rig.context);
  rig.run_pass(poller);
  EXPECT_TRUE(rig.ended.events().empty());
  EXPECT_TRUE(rig.spawns().empty());
}

}  // namespace
}  // namespace qm::poller::test

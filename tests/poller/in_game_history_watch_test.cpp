// The in-game-history watcher over a fake game whose salts cache the test
// rewrites through the game's pipe, on a real app.db, with the fake public
// match-data service, a manual clock and the post-game worker's start
// written down instead of run.
#include "poller/in_game_history_watch.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "fake_game/fake_game.h"
#include "fake_game/scan_objects.h"
#include "matches/avail_fixture.h"
#include "matches/postmatch_inflight.h"
#include "reader/scan_jobs/jobs_test_support.h"
#include "reader/reader_test_support.h"
#include "reader/memory_scans/salts.h"
#include "reader/attachment_stand_in.h"

namespace qm::poller::test {
namespace {
using namespace std::chrono_literals;
using fake_game::SaltsNodeValues;
using matches::testing::MatchEndpoints;

// Both ids are kept by the walk test, while 999'999 and 500'000'001 are skipped, so the range
// holds at both ends.
constexpr std::uint64_t kFirst = 1'000'000;
constexpr std::uint64_t kLast = 500'000'000;

// The replay salt is one above the metadata salt, so taking one for the other would show: kLast
// has 14 and 15, and its record must say "14". With a salt of 0 the replay salt is still 1, which
// leaves such a node lacking just its metadata salt. A result of 1 is the good reply.
SaltsNodeValues node(std::uint64_t match_id, std::uint32_t cluster, std::uint32_t salt, std::uint32_t result = 1) {
  return {match_id, {.result = result, .replay_salt = salt + 1, .metadata_salt = salt, .cluster = cluster}};
}

// The caches the tests point the watcher at, all resident in one game.
struct Caches {
  fake_game::PlacedSaltsCache walk;       // the id bounds and the skipped replies
  fake_game::PlacedSaltsCache shared;     // one salt under two matches
  fake_game::PlacedSaltsCache repeated;   // one salt twice under one match
  fake_game::PlacedSaltsCache tracked;    // matches the tests give records
  std::uint64_t client_base = 0;
  std::uint64_t image_size = 0;
};

// Runs before the game starts, since the game is started from the finished layout. The image size
// is read last, after the caches are placed. "walk" and "tracked" get names of their own because
// the tests rewrite their headers by name.
fake_game::Layout build_caches(Caches& caches) {
  fake_game::Layout layout;
  caches.client_base = layout.place("client.base");
  // The order matters to the tests that shrink the count: three elements reach kFirst but not
  // kLast, four reach both. The other five nodes have one thing wrong apiece: an id too low, an id
  // too high, a result of 2, a cluster of 0 and a salt of 0.
  const SaltsNodeValues walk[] = {node(999'999, 1, 11),         node(500'000'001, 1, 12), node(kFirst, 1, 13),
                                  node(kLast, 2, 14),           node(2'000'001, 1, 15, 2), node(2'000'002, 0, 16),
                                  node(2'000'003, 1, 0)};
  caches.walk = fake_game::salts_cache_place(layout, walk, fake_game::kCompiledSaltsOffsets, "walk");
  const SaltsNodeValues shared[] = {node(3'000'001, 3, 77), node(3'000'002, 3, 77)};
  caches.shared = fake_game::salts_cache_place(layout, shared);
  const SaltsNodeValues repeated[] = {node(4'000'001, 4, 88), node(4'000'001, 4, 88)};
  caches.repeated = fake_game::salts_cache_place(layout, repeated);
  const SaltsNodeValues tracked[] = {node(5'000'001, 5, 91), node(5'000'002, 5, 92), node(5'000'003, 5, 93)};
  caches.tracked = fake_game::salts_cache_place(layout, tracked, fake_game::kCompiledSaltsOffsets, "tracked");
  caches.image_size = layout.client_image().size_of_image();
  return layout;
}

class HistoryWatchTest : public matches::testing::AvailTest {
 protected:
  // One game serves the whole suite. A failed start returns from here with game_ still null, which
  // SetUp then reports for the test it was about to run.
  static void SetUpTestSuite() {
    AvailTest::SetUpTestSuite();
    caches_ = new Caches;
    auto started = fake_game::FakeGame::start(build_caches(*caches_));
    ASSERT_TRUE(started) << started.error();
    game_ = new fake_game::FakeGame(std::move(*started));
  }
  static void TearDownTestSuite() {
    delete game_;
    delete caches_;
    game_ = nullptr;
  }

  // Fills in the attachment by hand with the fake game's pid and module bounds, so the watcher
  // finds a game without an attach having run. The active user 77 is the account id that the new
  // records must carry.
  void SetUp() override {
    ASSERT_NE(game_, nullptr);
    QM_OPEN_OR_SKIP(opened, game_->pid());
    reader_->scan_memory()->client_image_size_record(caches_->image_size);
    reader_->with_reader([](reader::ReaderCore& reader) {
      reader::Attached& attachment = qm::test::attachment_stand_in(reader);
      attachment.pid = static_cast<std::uint32_t>(game_->pid());
      attachment.client_module = reader::ClientModule{caches_->client_base, caches_->image_size};
    });
    steam_.set_active_user(77);
  }
  void TearDown() override {
    workers_.clear();  // their claims leave the in-flight set
    // The game outlives the test, so the headers go back to the counts they were placed with,
    // seven and three. Otherwise a test that cut "tracked" to one element would leave the next one
    // a single match to find. The null check is for a game that never started, as TearDown runs
    // after a failed SetUp too.
    if (game_) {
      ASSERT_TRUE(game_->write_value<std::uint32_t>("walk.header", fake_game::salts_cache_count_word(7), 20));
      ASSERT_TRUE(game_->write_value<std::uint32_t>("tracked.header", fake_game::salts_cache_count_word(3), 20));
    }
  }

  // Starts from the real operations and replaces those that would reach outside the test or run at
  // a time of their own. The lambdas hold `this`, so the operations must not outlive the fixture.
  HistoryWatchOps ops() {
    HistoryWatchOps o = history_watch_ops_real([reader = reader_] { return reader->scan_memory(); });
    o.details_followup = [this](const matches::MatchWork&, std::uint64_t match_id, const matches::MatchSalts& salts) {
      followups_.push_back(match_id);
      EXPECT_EQ(salts.present, 1u);
    };
    // The body is kept and not run. As long as it is held, its match stays in the in-flight set,
    // which is what the tests look up there.
    o.postmatch.start_thread = [this](std::function<void()> body) -> Result<void> {
      workers_.push_back(std::move(body));
      return {};
    };
    // Runs the heal on the calling thread, so its log lines and requests are in place when tick()
    // returns and can be counted at once.
    o.start_heal = [](std::function<void()> body) -> Result<void> {
      body();
      return {};
    };
    o.clock = &clock_;
    return o;
  }

  // Sets the anchor directly, in place of a scan that would have to find the cache first.
  void point_at(const fake_game::PlacedSaltsCache& cache) { reader_->scan_memory()->salts_cache_anchor = cache.anchor; }
  // The count word lies 20 bytes into the header. A failed write is reported as a failure but ends
  // just this helper, not the test that called it.
  void set_count(std::string_view cache, std::uint32_t word) {
    ASSERT_TRUE(game_->write_value<std::uint32_t>(fmt::format("{}.header", cache), word, 20));
  }
  std::size_t lines(log::Level level, std::string_view part) { return log_.matching(level, part).size(); }
  // New records submit their salts on threads of their own, which may
  // still be at it: the heals are told apart by the match in the body.
  static std::size_t salts_posts(std::uint64_t match_id) {
    auto sent = MatchEndpoints::service().requests_to(MatchEndpoints::kSalts);
    const std::string id = fmt::format(R"("match_id":{})", match_id);
    return std::count_if(sent.begin(), sent.end(), [&](const auto& r) { return r.body.find(id) != std::string::npos; });
  }
  bool has_record(std::uint64_t match_id) { return data_text(std::to_string(match_id)) != "<none>"; }
  Json record(std::uint64_t match_id) { return json_parse(data_text(std::to_string(match_id))).value(); }

  static inline Caches* caches_ = nullptr;
  static inline fake_game::FakeGame* game_ = nullptr;
  reader::test::SteamHome steam_;
  std::shared_ptr<reader::GameReader> reader_ = std::make_shared<reader::GameReader>();
  std::vector<std::uint64_t> followups_;
  std::vector<std::function<void()>> workers_;
  // The match records and the metadata event of the fixture's application.
  PostmatchWork work() const {
    return {matches::match_work(app_), shell::EventSender(app_, matches::kMatchMetadataCachedEvent)};
  }
  // Declared last because its initialiser calls work() and ops(), which use the members above, and
  // so that it is destroyed before them. A new fixture object per test also means a watcher that
  // has seen nothing yet.
  InGameHistoryWatcher watcher_{work(), reader_, ops()};
};

TEST_F(HistoryWatchTest, OnlyPlausibleIdsWithAGoodReplyAClusterAndASaltAreKept) {
  point_at(caches_->walk);
  watcher_.tick();
  for (std::uint64_t skipped : {999'999ull, 500'000'001ull, 2'000'001ull, 2'000'002ull, 2'000'003ull})
    EXPECT_FALSE(has_record(skipped)) << skipped;
  ASSERT_TRUE(has_record(kFirst));
  ASSERT_TRUE(has_record(kLast));
  EXPECT_EQ(record(kLast)["clusterId"], "2");
  EXPECT_EQ(record(kLast)["metadataSalt"], "14");
  EXPECT_EQ(record(kLast)["localPlayerAccountId"], "77");
  EXPECT_EQ(lines(log::Level::Info, "in-game-history: new match 1000000 (cid=1 mid=13)"), 1u);
  // The follow-ups come in the order of the cache, and the five skipped nodes cause none.
  EXPECT_EQ(followups_, (std::vector<std::uint64_t>{kFirst, kLast}));
  ASSERT_EQ(workers_.size(), 2u);
  EXPECT_TRUE(matches::postmatch_inflight_contains(kFirst));
  EXPECT_TRUE(matches::postmatch_inflight_contains(kLast));

  // The top bit is no part of the count: three elements, the last of them
  // the first kept match, now tracked and so healed.
  set_count("walk", 0x8000'0003u);
  watcher_.tick();
  EXPECT_EQ(lines(log::Level::Info, "in-game-history: healing tracked match 1000000 "
                                    "(salts now resident; deadlock_ingest=true quillmarsh_ingest=true)"),
            1u);
  EXPECT_EQ(lines(log::Level::Info, "healing tracked match 500000000"), 0u);
  EXPECT_EQ(followups_.size(), 2u) << "each match is followed up once";
  // Still two: a match that has a record is healed and gets no second worker.
  EXPECT_EQ(workers_.size(), 2u);
}

TEST_F(HistoryWatchTest, AHeaderIsHandledOncePerChangeAndACountOutsideOneToAThousandReadsNothing) {
  point_at(caches_->walk);
  // Three different words, so each is a change the watcher has to look at: an empty cache, a count
  // one over the limit, and that same count as the game would write it.
  for (std::uint32_t word : {0u, 1001u, fake_game::salts_cache_count_word(1001)}) {
    set_count("walk", word);
    watcher_.tick();
  }
  EXPECT_EQ(row_count(), 0);

  set_count("walk", 3);
  watcher_.tick();
  EXPECT_TRUE(has_record(kFirst));
  // With the rows gone, another walk would show itself by making the record for kFirst again.
  ASSERT_TRUE(store_->exec("DELETE FROM match_history"));
  watcher_.tick();
  set_count("walk", fake_game::salts_cache_count_word(3));  // the same header to the watcher
  watcher_.tick();
  EXPECT_EQ(row_count(), 0) << "an unchanged header is not walked again";

  // A new count, so the cache is walked again, now as far as kLast: two rows. kFirst is logged as
  // new a second time because its row was deleted, so being new goes by the stored record and not
  // by what the watcher met before.
  set_count("walk", 4);
  watcher_.tick();
  EXPECT_EQ(row_count(), 2);
  EXPECT_EQ(lines(log::Level::Info, "in-game-history: new match 1000000"), 2u);
}

TEST_F(HistoryWatchTest, OneSaltUnderTwoMatchesDropsTheAnchorAndTheSeenSet) {
  point_at(caches_->tracked);
  watcher_.tick();
  // The set has to hold something first, or the zero at the end would prove nothing.
  ASSERT_EQ(watcher_.seen_count(), 3u);
  log_.clear();

  point_at(caches_->shared);
  watcher_.tick();
  EXPECT_EQ(lines(log::Level::Warn,
                  fmt::format("salts cache poll: duplicate metadata_salt across distinct match ids — bogus header @ "
                              "{:#x}, discarding 2 entries + re-locating",
                              caches_->shared.anchor)),
            1u);
  EXPECT_EQ(lines(log::Level::Info, "in-game-history: header poisoned, dropping it to re-anchor"), 1u);
  // An anchor of 0 means that no cache is located. The two entries were discarded before either
  // got a record, although each alone would have been good enough to keep.
  EXPECT_EQ(reader_->scan_memory()->salts_cache_anchor.load(), 0u);
  EXPECT_EQ(watcher_.seen_count(), 0u);
  EXPECT_FALSE(has_record(3'000'001));
  EXPECT_FALSE(has_record(3'000'002));
  EXPECT_EQ(lines(log::Level::Info, "healing"), 0u);
}

// Salt 88 appears twice, both times under 4'000'001. It is a salt shared by different ids that
// marks a header as bogus, so this cache is walked as usual.
TEST_F(HistoryWatchTest, OneSaltTwiceUnderOneMatchIsHandledTwice) {
  point_at(caches_->repeated);
  watcher_.tick();
  EXPECT_TRUE(has_record(4'000'001));
  EXPECT_EQ(followups_, std::vector<std::uint64_t>{4'000'001});
  EXPECT_EQ(workers_.size(), 1u);
  // The second element finds the record the first one made.
  EXPECT_EQ(lines(log::Level::Info, "in-game-history: healing tracked match 4000001"), 1u);
}

TEST_F(HistoryWatchTest, TrackedMatchesAreHealedByWhatTheyLackAtMostEvery120Seconds) {
  // What a record holds decides what the heal sends. "available" takes away the quillmarsh ingest
  // and deadlockIngested the deadlock one, so 5000001 needs one, 5000002 needs both, although its
  // salts are already stored, and 5000003 needs neither.
  insert_raw("5000001", R"({"matchId":"5000001","status":"available"})", 1, "available");
  insert_raw("5000002", R"({"matchId":"5000002","status":"played","clusterId":"5","metadataSalt":"92"})", 1, "played");
  insert_raw("5000003", R"({"matchId":"5000003","status":"available","deadlockIngested":true})", 1, "available");
  // The refused submission leaves 5000001 still in need, so that at the later ticks the time limit
  // alone decides whether it is healed again.
  MatchEndpoints::service().reply(MatchEndpoints::kSalts, 500, "down");
  point_at(caches_->tracked);
  watcher_.tick();
  EXPECT_EQ(lines(log::Level::Info, "in-game-history: healing tracked match 5000001 "
                                    "(salts now resident; deadlock_ingest=true quillmarsh_ingest=false)"),
            1u);
  EXPECT_EQ(lines(log::Level::Info, "in-game-history: healing tracked match 5000002 "
                                    "(salts now resident; deadlock_ingest=true quillmarsh_ingest=true)"),
            1u);
  EXPECT_EQ(lines(log::Level::Info, "healing tracked match 5000003"), 0u);
  EXPECT_EQ(salts_posts(5'000'001), 1u);
  EXPECT_EQ(salts_posts(5'000'002), 1u);
  EXPECT_EQ(salts_posts(5'000'003), 0u);
  EXPECT_TRUE(MatchEndpoints::backend().requests_to(MatchEndpoints::kMetadataIngest).empty()) << "nothing cached";
  // The follow-up does not depend on a heal: 5000003 gets one too. Matches that already have
  // records start no worker.
  EXPECT_EQ(followups_.size(), 3u);
  EXPECT_TRUE(workers_.empty());

  // The count changes along with the time because an unchanged header would not be walked at all.
  // At 119 s the walk meets 5000001 and 5000002 and heals neither; one second later, at 120 s, the
  // one element left is healed again.
  clock_.advance(119s);
  set_count("tracked", 2);
  watcher_.tick();
  EXPECT_EQ(lines(log::Level::Info, "healing tracked match"), 2u);
  clock_.advance(1s);
  set_count("tracked", 1);
  watcher_.tick();
  EXPECT_EQ(lines(log::Level::Info, "healing tracked match 5000001"), 2u);
  EXPECT_EQ(followups_.size(), 3u);
}

TEST_F(HistoryWatchTest, AnActiveUserOfZeroRecordsTheMatchWithoutAnAccount) {
  steam_.set_active_user(0);
  point_at(caches_->tracked);
  set_count("tracked", 1);
  watcher_.tick();
  ASSERT_TRUE(has_record(5'000'001));
  EXPECT_EQ(record(5'000'001)["localPlayerAccountId"], nullptr);
}

TEST_F(HistoryWatchTest, WithTheGameClosedEveryTickOnlyResets) {
  point_at(caches_->tracked);
  EXPECT_EQ(watcher_.tick(), kHistoryWatchCadence);  // a cache to watch: every second
  ASSERT_EQ(watcher_.seen_count(), 3u);
  reader_->with_reader([](reader::ReaderCore& reader) { reader.attachment.reset(); });
  // Gives the watch loop a nonzero anchor to drop, so that the reset can be seen.
  point_at(caches_->walk);

  // The thread body, stopped by its third sleep.
  struct Stop {};
  std::vector<std::chrono::nanoseconds> sleeps;
  HistoryWatchOps o = ops();
  o.sleep = [&](std::chrono::nanoseconds d) {
    sleeps.push_back(d);
    // The loop sleeps before its first tick, so the first sleep still finds the anchor; from the
    // second on, a tick without a game has set it to 0.
    EXPECT_EQ(reader_->scan_memory()->salts_cache_anchor.load(), sleeps.size() == 1 ? caches_->walk.anchor : 0u);
    // The loop has no end of its own, so the test leaves it by an exception from the sleep.
    if (sleeps.size() == 3) throw Stop{};
  };
  EXPECT_THROW(in_game_history_watch(work(), reader_, o), Stop);
  // No game: after the first second, the watcher waits as long as the
  // poller does between its attach attempts.
  EXPECT_EQ(sleeps, (std::vector<std::chrono::nanoseconds>{1s, 15s, 15s}));
  EXPECT_EQ(reader_->scan_memory()->salts_cache_anchor.load(), 0u);

  // This is the fixture's watcher, not the one inside the loop above, so its three seen matches
  // are still there until its own tick clears them.
  watcher_.tick();
  EXPECT_EQ(watcher_.seen_count(), 0u);
  EXPECT_EQ(row_count(), 3);  // the records of the first tick, nothing since
}

}  // namespace
}  // namespace qm::poller::test

// The harvest over the fake game's resident history rows, written into the
// running game between ticks as the game's own history page would fill it.
#include "history/harvest.h"

#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "fake_game/fake_game.h"
#include "fake_game/history_rows.h"
#include "history/worker.h"
#include "history_fixture.h"
#include "platform/ptrace_access.h"
#include "reader/memory/process_memory.h"
#include "reader/core/reader_core.h"
#include "reader/memory_scans/scan_gate.h"
#include "support/environment.h"

namespace qm::history::testing {
namespace {

// The three arrays lie far enough apart to stay separate runs. A window of 300 rows of 0x90 bytes
// takes 0xA8C0 bytes, so the one at 0x1000 ends at 0xB8C0, well before the next at 0x20000.
constexpr std::uint64_t kRowsRegion = 0x6'0000'0000;
constexpr std::uint64_t kArrayA = kRowsRegion + 0x1000;
constexpr std::uint64_t kArrayB = kRowsRegion + 0x20000;
constexpr std::uint64_t kArrayC = kRowsRegion + 0x40000;
// Must be at least as long as the longest array a test writes, 250 rows here, or clear() would
// leave old rows behind for the next test.
constexpr std::uint32_t kWindowRows = 300;
constexpr std::uint64_t kRowSize = fake_game::kHistoryRowSize;

struct Scene {
  fake_game::HistoryRowClass row_class;
  fake_game::Layout layout;
};

// Runs the harvest against one fake game process shared by the whole suite. A test writes rows
// into that process, stores match-end rows as evidence, and sends ticks. It then looks at the
// harvest state, the log and the database. The game's memory outlives a test, while the state,
// store and clock start anew with each one.
class HarvestTest : public HistoryTest {
 protected:
  static void SetUpTestSuite() {
    // This static function hides the base one, which gtest therefore would not call. Without this
    // line the backend world would not be started up front for the suite.
    HistoryTest::SetUpTestSuite();
    scene_ = new Scene;
    // The row class and the region have to be in the layout before the game starts from it.
    scene_->row_class = fake_game::history_row_class_place(scene_->layout);
    scene_->layout.add_region({"history.rows", kRowsRegion, 1u << 20, fake_game::kProtRW});
    auto started = fake_game::FakeGame::start(scene_->layout);
    // A failed start returns here with game_ still null, and the assertion in SetUp then stops
    // each test before it uses the pointer.
    ASSERT_TRUE(started) << started.error();
    game_ = new fake_game::FakeGame(std::move(*started));
  }
  static void TearDownTestSuite() {
    delete game_;
    delete scene_;
    game_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(game_, nullptr);
    // Opens the game once up front, so a machine that forbids reading another process is told
    // apart from a real failure to open it.
    auto probe = reader::game_process_open_for_read(pid());
    if (!probe && platform::game_access_denied()) QM_NEEDS("reading another process's memory") << fake_game::reading_forbidden_reason();
    ASSERT_TRUE(probe) << reader::reader_error_display(probe.error());
    // The lambda holds its own shared pointer, so the reader lives as long as the work that scans
    // with it.
    work_.scans_now = [reader = reader_] { return reader->scan_memory(); };
    // Recorded by hand from the fake image. The vtable test relies on this size as the limit for a
    // plausible stored offset.
    reader_->scan_memory()->client_image_size_record(scene_->layout.client_image().size_of_image());
    // Rows written by an earlier test are still in the game's memory and would be found by the
    // next sweep.
    for (std::uint64_t base : {kArrayA, kArrayB, kArrayC}) clear(base);
  }
  void TearDown() override {
    // Every way out of an attempt leaves the gate.
    EXPECT_FALSE(reader::scan_gate_holder());
  }

  static std::uint32_t pid() { return static_cast<std::uint32_t>(game_->pid()); }

  // The program's reader, whose scan memory the harvest reads with.
  std::shared_ptr<reader::GameReader> reader_ = std::make_shared<reader::GameReader>();
  static std::uint64_t client_base() { return fake_game::kClientImage.base; }
  static std::uint64_t vtable() { return scene_->row_class.vtable; }

  static void clear(std::uint64_t base) {
    const std::vector<std::uint8_t> zeros(kWindowRows * kRowSize, 0);
    ASSERT_TRUE(game_->write(fmt::format("{:#x}", base), zeros));
  }
  // Slots [first, first + count) of the array at `base`: match id
  // `first_id` + slot, the hero given, and a score made of the slot.
  static void write_rows(std::uint64_t base, std::uint32_t first, std::uint32_t count, std::uint64_t first_id,
                         std::uint32_t hero = 3) {
    std::vector<std::uint8_t> bytes(count * kRowSize, 0);
    for (std::uint32_t k = 0; k < count; ++k) {
      std::uint8_t* row = bytes.data() + k * kRowSize;
      const std::uint32_t slot = first + k;
      const std::uint64_t table = vtable();
      const std::uint64_t match_id = first_id + slot;
      // Kills, deaths and assists repeat with periods 7, 5 and 9, so neighbouring rows differ and
      // a score identifies its slot well. Slot 4 gives 4/5/4. prove() computes the same formula,
      // and the two must change together.
      const std::uint32_t values[] = {hero, 1800, 1'700'000'000 + slot, 1, 2, slot % 7, 1 + slot % 5, slot % 9};
      // The vtable pointer comes first, the match id sits at byte 24 and eight 32-bit values start
      // at byte 32. The bytes between stay zero.
      std::memcpy(row, &table, 8);
      std::memcpy(row + 24, &match_id, 8);
      std::memcpy(row + 32, values, sizeof values);  // hero, duration, start, result, team, kills, deaths, assists
    }
    ASSERT_TRUE(game_->write(fmt::format("{:#x}", base + first * kRowSize), bytes));
  }
  // The match-end row that proves slot `slot` of rows written from `first_id`.
  void prove(std::uint64_t first_id, std::uint32_t slot, std::uint32_t hero = 3) {
    insert_played(first_id + slot, static_cast<std::int32_t>(hero), static_cast<std::int32_t>(slot % 7),
                  static_cast<std::int32_t>(1 + slot % 5), static_cast<std::int32_t>(slot % 9));
  }

  void tick(bool harvest = true, std::uint32_t account = kAccount, std::string build = "b1") {
    send(HistoryMsg::Tick{std::move(build), client_base(), pid(), account, harvest});
  }
  // Applies the message directly on the test's thread, without the channel or the worker, so its
  // effects can be checked as soon as the call returns.
  void send(HistoryMsg message) { history_message_apply(work_, state_, clock_, std::move(message)); }
  std::size_t lines(std::string_view part, log::Level level = log::Level::Info) const {
    return log_.matching(level, part).size();
  }

  static inline Scene* scene_ = nullptr;
  static inline fake_game::FakeGame* game_ = nullptr;
  HarvestState state_;
};

TEST_F(HarvestTest, TheFirstTickArmsTheSweepAndTheNextFindsTheArray) {
  write_rows(kArrayA, 0, 20, 10'000);
  prove(10'000, 4);
  // With harvesting off, the tick only marks a sweep as due. The next tick carries it out.
  tick(false);
  EXPECT_TRUE(state_.sweep_due);
  EXPECT_FALSE(state_.known_array);

  tick();
  ASSERT_TRUE(state_.known_array);
  EXPECT_EQ(state_.known_array->base, kArrayA);
  EXPECT_EQ(state_.known_array->rows, 20u);
  EXPECT_EQ(lines("history: located row array at 0x600001000 (20 rows) in "), 1u);
  EXPECT_EQ(lines(": ours (hero and score match a match this account played)"), 1u);
  // Twenty rows are decoded but 19 are new, because prove() had already stored the match of slot
  // 4.
  EXPECT_EQ(lines("history: account 77: array 20 rows, decoded 20 (from 0), 19 new, canon total 20"), 1u);
  EXPECT_EQ(setting(history_total_key(kAccount)), "20");
  EXPECT_EQ(setting(history_oldest_key(kAccount)), "10000");
  EXPECT_EQ(setting(history_last_harvest_key(kAccount)), std::to_string(clock_.unix_ms()));
  const auto ids = manager_->row_ids();
  ASSERT_TRUE(ids);
  EXPECT_EQ(ids->account_id, kAccount);
  EXPECT_EQ(ids->match_ids.size(), 20u);
  // Slot 19 holds id 10'000 + 19, so the ids come out in array order.
  EXPECT_EQ(ids->match_ids[19], 10'019u);
  ASSERT_EQ(progress_events().size(), 1u);
  EXPECT_NE(progress_events()[0].find(R"("total":20,"newest":"10019","oldest":"10000")"), std::string::npos);
  const std::optional<MonoTime> attempted = state_.last_attempt_at;

  // A second tick a second later does nothing.
  clock_.advance(Millis(1000));
  tick();
  EXPECT_EQ(state_.last_attempt_at, attempted);
}

TEST_F(HarvestTest, AHeldGateDropsTheAttemptAndTheNextTickRetries) {
  write_rows(kArrayA, 0, 20, 10'000);
  prove(10'000, 4);
  {
    // The gate is held until the end of this block. Leaving the block releases it, so the tick
    // that follows can enter.
    auto other = reader::scan_gate_try_enter("account-scan");
    ASSERT_TRUE(other);
    tick();
    // A dropped attempt leaves no time behind and keeps the sweep due. That is why the retry works
    // although the clock has not moved.
    EXPECT_FALSE(state_.last_attempt_at);
    EXPECT_FALSE(state_.known_array);
    EXPECT_TRUE(state_.sweep_due);
  }
  tick();
  EXPECT_TRUE(state_.known_array);
}

TEST_F(HarvestTest, TheSameShortLastPageTwiceCompletesTheHistory) {
  struct Case {
    std::uint32_t rows;
    std::uint32_t second_account;
    bool complete;
  };
  // Pages hold 50 rows. 237 rows are four full pages and one of 37, and seeing that short page
  // twice proves the end. 250 rows end on a full page, so more may follow. In the last case the
  // second reading is for another account, so neither account is marked complete.
  const Case cases[] = {{237, kAccount, true}, {250, kAccount, false}, {237, kAccount + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} rows, then account {}", c.rows, c.second_account));
    clear(kArrayA);
    // The store lasts for the whole test, so a mark left by the first case would decide the later
    // ones.
    ASSERT_TRUE(store_->exec("DELETE FROM settings WHERE key LIKE 'history_complete_%'"));
    state_ = HarvestState{};
    log_.clear();
    write_rows(kArrayA, 0, c.rows, 10'000);
    prove(10'000, 0);  // a slot the sample of a long array reads
    tick();
    ASSERT_TRUE(state_.known_array);
    clock_.advance(Millis(3000));
    tick(true, c.second_account);
    EXPECT_EQ(history_complete_get(*store_, kAccount), c.complete);
    EXPECT_FALSE(history_complete_get(*store_, kAccount + 1));
    EXPECT_EQ(lines("history: account 77: history complete at 237 rows (last fetch 37)"), c.complete ? 1u : 0u);
    // The completion is reported in the mode it leads to.
    if (c.complete) EXPECT_NE(progress_events().back().find(R"("complete":true,"pagesLoaded":5,"lastFetchRows":37,)"
                                                            R"("mode":"dormant")"),
                              std::string::npos);
  }
}

TEST_F(HarvestTest, AGrownArrayIsReadFromItsOldEnd) {
  write_rows(kArrayA, 0, 100, 10'000);
  prove(10'000, 4);
  tick();
  ASSERT_EQ(state_.known_array->rows, 100u);
  // Slots 100 to 149 continue the same id sequence, so the array looks like the old one with one
  // more page loaded at its end.
  write_rows(kArrayA, 100, 50, 10'000);
  clock_.advance(Millis(3000));
  tick();
  EXPECT_EQ(state_.known_array->rows, 150u);
  // Decoding starts at slot 100, the old length, so 50 rows are read and not 150. The stored total
  // still covers both parts.
  EXPECT_EQ(lines("history: account 77: array 150 rows, decoded 50 (from 100), 50 new, canon total 150"), 1u);
  EXPECT_EQ(store::in_game_history_count(*store_, kAccount), 150u);
  EXPECT_EQ(manager_->row_ids()->match_ids.size(), 150u);
}

TEST_F(HarvestTest, AChangedFirstSlotForgetsTheArrayAndSweepsAtOnce) {
  write_rows(kArrayA, 0, 20, 10'000);
  prove(10'000, 4);
  tick();
  // The first eight bytes of a row are its vtable pointer. Overwriting them makes slot 0 stop
  // being a row while slots 1 to 19 stay intact.
  ASSERT_TRUE(game_->write_value(fmt::format("{:#x}", kArrayA), std::uint64_t{0x1234}));
  clock_.advance(Millis(3000));
  tick();
  // The rest of the old array is a run of its own, found in the same attempt.
  ASSERT_TRUE(state_.known_array);
  // The new run starts one row later, at 0x600001000 + 0x90. The match proven at slot 4 is still
  // inside it, so it can be attributed again.
  EXPECT_EQ(state_.known_array->base, kArrayA + kRowSize);
  EXPECT_EQ(state_.known_array->rows, 19u);
  EXPECT_EQ(lines("history: located row array at 0x600001090 (19 rows)"), 1u);
}

TEST_F(HarvestTest, TheRowVtableComesFromTheSettingOnlyWhenItIsPlausible) {
  write_rows(kArrayA, 0, 20, 10'000);
  prove(10'000, 4);
  // The setting holds the vtable's offset from the client image as decimal text, so it stays valid
  // when the image loads at another address.
  const std::string offset = std::to_string(vtable() - client_base());
  const std::string resolved = fmt::format("history: resolved row vtable {:#x} (rva {:#x}) for build ", vtable(),
                                           vtable() - client_base());
  tick(true, kAccount, "unknown");
  EXPECT_EQ(lines(resolved + "unknown in "), 1u);
  // An unknown build gives no reliable key for a later run, so the offset is kept in the state and
  // not written to the settings.
  EXPECT_FALSE(setting(history_vtable_key("unknown")));
  clock_.advance(Millis(3000));
  tick(true, kAccount, "unknown");
  EXPECT_EQ(lines(resolved + "unknown in "), 1u);  // kept for the run

  // The image size itself is the first offset outside the image. Together with zero and text that
  // is no number, it must be ignored, resolved again and overwritten.
  const std::string past_the_image = std::to_string(reader_->scan_memory()->client_image_size());
  for (const std::string stored : {std::string("0"), past_the_image, std::string("x")}) {
    SCOPED_TRACE(stored);
    state_ = HarvestState{};
    log_.clear();
    // Earlier ticks read the same rows more than once. Removing the completion marks keeps a
    // finished history from changing what this attempt does.
    ASSERT_TRUE(store_->exec("DELETE FROM settings WHERE key LIKE 'history_complete_%'"));
    set(history_vtable_key("b2"), stored);
    tick(true, kAccount, "b2");
    EXPECT_EQ(lines(resolved + "b2 in "), 1u);
    EXPECT_EQ(setting(history_vtable_key("b2")), offset);
  }
  // The loop left the right offset stored for b2. A fresh state must find the array from that
  // setting without resolving the vtable again.
  state_ = HarvestState{};
  log_.clear();
  ASSERT_TRUE(store_->exec("DELETE FROM settings WHERE key LIKE 'history_complete_%'"));
  tick(true, kAccount, "b2");
  EXPECT_EQ(lines("resolved row vtable"), 0u);
  EXPECT_TRUE(state_.known_array);
}

TEST_F(HarvestTest, ArraysOfAnotherAccountAreRejectedAndStaySo) {
  write_rows(kArrayA, 0, 10, 10'000);
  write_rows(kArrayB, 0, 12, 20'000);
  write_rows(kArrayC, 0, 14, 30'000);
  // Slot 2 of each array becomes a match played with hero 9 while the row shows hero 3. One such
  // contradiction rejects the whole array.
  for (std::uint64_t first : {10'000u, 20'000u, 30'000u}) prove(first, 2, 9);  // played with another hero
  tick();
  EXPECT_EQ(lines("is not account 77's (a match this account played shows a different hero); skipped"), 3u);
  EXPECT_EQ(lines("history: no usable row array (3 resident, "), 1u);
  EXPECT_EQ(lines("; next sweep on page open, Refresh or re-attach"), 1u);
  EXPECT_EQ(state_.rejected_arrays.size(), 3u);

  // Within 5 s of an empty sweep no other runs; then a Refresh sweeps again.
  send(HistoryMsg::Refresh{});
  clock_.advance(Millis(4999));
  tick();
  // The Refresh that came too early is used up and not postponed, so a second one has to be sent
  // below.
  EXPECT_FALSE(state_.sweep_due);
  EXPECT_EQ(lines("history: no usable row array (3 resident, "), 1u);
  send(HistoryMsg::Refresh{});
  clock_.advance(Millis(1));
  tick();
  EXPECT_EQ(lines("history: no usable row array (3 resident, "), 2u);
  // The second sweep still counts three resident arrays but reports no new rejection, because the
  // rejected ones are remembered.
  EXPECT_EQ(lines("is not account 77's"), 3u);
  EXPECT_EQ(store::in_game_history_count(*store_, kAccount), 3u);  // only the match-end rows
}

TEST_F(HarvestTest, AnOpenPageSweepsEveryTwentySecondsAndSurvivesAReset) {
  send(HistoryMsg::PageActive{true});
  tick();
  EXPECT_EQ(lines("history: no usable row array (0 resident, "), 1u);
  EXPECT_EQ(lines("); page open, next sweep in 20s"), 1u);
  // At 17 seconds nothing is swept. The three seconds added below reach the 20 second interval
  // exactly.
  clock_.advance(Millis(17'000));
  tick();
  EXPECT_EQ(lines("history: no usable row array"), 1u);
  clock_.advance(Millis(3'000));
  tick();
  EXPECT_EQ(lines("history: no usable row array"), 2u);

  // The reset keeps the open page but forgets the wait. The tick below sweeps although the clock
  // has not moved since the last empty sweep.
  send(HistoryMsg::Reset{});
  EXPECT_TRUE(state_.page_open);
  EXPECT_FALSE(state_.sweep_due);
  write_rows(kArrayA, 0, 20, 10'000);
  prove(10'000, 4);
  tick();
  EXPECT_TRUE(state_.known_array);
}

TEST_F(HarvestTest, UnattributableArraysWaitForEvidenceAfterTheBootstrap) {
  write_rows(kArrayA, 0, 20, 10'000);
  // No match-end row exists yet and the bootstrap brings no anchors, so nothing speaks for or
  // against the array.
  service().reply(bootstrap_path(kAccount), 200, "[]");
  tick();
  EXPECT_EQ(lines("history: account 77: deadlock-api bootstrap gave 0 anchor matches"), 1u);
  EXPECT_EQ(lines("history: row array at 0x600001000 (20 rows) cannot be attributed to account 77 yet"), 1u);
  EXPECT_TRUE(state_.awaiting_evidence);
  EXPECT_TRUE(manager_->awaiting_evidence);
  EXPECT_NE(progress_events().back().find(R"("awaitingEvidence":true)"), std::string::npos);

  // The service learns of the account's matches only after the first
  // answer, which stays the answer for the run; a match-end row decides.
  service().reply(bootstrap_path(kAccount), 200,
                  R"([{"match_id":10004,"hero_id":3,"player_kills":4,"player_deaths":5,"player_assists":4}])");
  // Slot 4 is hero 3 with 4/5/4, the same match the service would now report. The single request
  // checked at the end shows that this row decided it.
  prove(10'000, 4);
  send(HistoryMsg::Refresh{});
  // Five seconds is the shortest gap after a sweep that found nothing usable, so the Refresh takes
  // effect at this tick.
  clock_.advance(Millis(5000));
  tick();
  EXPECT_TRUE(state_.known_array);
  EXPECT_FALSE(state_.awaiting_evidence);
  EXPECT_EQ(service().requests_to(bootstrap_path(kAccount)).size(), 1u);
}

}  // namespace
}  // namespace qm::history::testing

namespace qm::history::testing {
namespace {

TEST_F(HarvestTest, TheWorkerServesItsChannelUntilItCloses) {
  write_rows(kArrayA, 0, 20, 10'000);
  prove(10'000, 4);
  auto receiver = manager_->take_receiver();
  ASSERT_TRUE(receiver);
  // The receiver is moved into the lambda and moved on to the worker, which is why the lambda is
  // mutable. The worker then applies messages on its own thread.
  std::thread worker([this, rx = std::move(*receiver)]() mutable { history_worker(work_, std::move(rx), clock_); });
  EXPECT_TRUE(manager_->commands.send(HistoryMsg::PageActive{true}));
  EXPECT_TRUE(manager_->commands.send(HistoryMsg::Tick{"b1", client_base(), pid(), kAccount, true}));
  EXPECT_TRUE(manager_->commands.send(HistoryMsg::Reset{}));
  // Closing after the sends shows that queued messages are still served before the worker ends.
  // The reset comes last, so the harvest has finished before its state is emptied.
  manager_->commands.close();
  // The checks below read what the worker wrote, so they must wait for the thread to end.
  worker.join();
  EXPECT_EQ(store::in_game_history_count(*store_, kAccount), 20u);
  ASSERT_TRUE(manager_->last_progress());
  // The last progress survives the reset, while the row ids do not.
  EXPECT_EQ(manager_->last_progress()->mode, "backfill");
  EXPECT_FALSE(manager_->row_ids());  // the reset emptied it
}

}  // namespace
}  // namespace qm::history::testing

/*
 * Checks how the progress of an account's history is computed from settings and stored rows, and
 * when it is sent. The tests write raw setting texts, including malformed ones, and compare the
 * computed fields or the whole JSON document. A text that cannot be read counts as zero or as not
 * complete, and does not raise an error. The last test passes the same progress in repeatedly to
 * show that an unchanged value sends no event.
 */
#include "history/progress.h"

#include "history_fixture.h"

namespace qm::history::testing {
namespace {

class ProgressTest : public HistoryTest {
 protected:
  HistoryProgress compute(HarvestMode mode = HarvestMode::Backfill, bool awaiting = false) {
    return history_progress_compute(*store_, kAccount, mode, awaiting);
  }
};

TEST_F(ProgressTest, TotalsPagesAndTheLastFetch) {
  struct Case {
    std::optional<std::string> stored;
    std::uint32_t total, pages, last_fetch;
  };
  // Pages hold 50 rows and are rounded up: 237 gives 5 pages with 37 on the last, while 250 gives
  // 5 with a full 50 and not 0. The largest 32-bit total gives 85899346 pages and 45 rows, where
  // adding 49 before dividing would overflow in 32 bits. One more than that no longer fits and
  // reads as zero.
  const Case cases[] = {
      {std::nullopt, 0, 0, 0}, {"0", 0, 0, 0},        {"237", 237, 5, 37}, {"250", 250, 5, 50},
      {"+5", 5, 1, 5},         {"-5", 0, 0, 0},       {"12a", 0, 0, 0},    {"4294967296", 0, 0, 0},
      {"4294967295", 4294967295u, 85899346, 45},      {" 7", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<unset>"));
    // The unset case has to come first, because the cases after it overwrite the same key and do
    // not remove it.
    if (c.stored) set(history_total_key(kAccount), *c.stored);
    const HistoryProgress progress = compute();
    EXPECT_EQ(progress.total, c.total);
    EXPECT_EQ(progress.pages_loaded, c.pages);
    EXPECT_EQ(progress.last_fetch_rows, c.last_fetch);
  }
}

TEST_F(ProgressTest, CompleteOnlyForExactlyOne) {
  // The text is compared as it stands, not parsed as a number or a boolean, so "01" and "1 " do
  // not count.
  for (const auto& [text, complete] : std::vector<std::pair<std::string, bool>>{
           {"1", true}, {"true", false}, {"1 ", false}, {"01", false}, {"", false}}) {
    SCOPED_TRACE(text);
    set(history_complete_key(kAccount), text);
    EXPECT_EQ(history_complete_get(*store_, kAccount), complete);
    EXPECT_EQ(compute().complete, complete);
  }
}

TEST_F(ProgressTest, TheDocumentInItsKeyOrder) {
  // With nothing stored, newest and oldest are null and not zero. Account and match ids are
  // written as strings.
  EXPECT_EQ(record::interface_text(compute(HarvestMode::Dormant, true)),
            R"({"accountId":"77","total":0,"newest":null,"oldest":null,"complete":false,"pagesLoaded":0,)"
            R"("lastFetchRows":0,"mode":"dormant","lastHarvestAt":0,"awaitingEvidence":true})");

  // Ids of different lengths show that the order is numeric: 120 is the newest and 9 the oldest,
  // although as text "9" would sort last. Match 500 belongs to another account and must not become
  // the newest.
  insert_played(31, 1, 0, 0, 0);
  insert_played(9, 1, 0, 0, 0);
  insert_played(120, 1, 0, 0, 0);
  insert_played(500, 1, 0, 0, 0, kAccount + 1);
  set(history_total_key(kAccount), "51");
  set(history_complete_key(kAccount), "1");
  set(history_last_harvest_key(kAccount), "-1700000000000");
  // The total comes from the setting, 51, and not from the three rows stored. It gives two pages
  // with one row on the last.
  EXPECT_EQ(record::interface_text(compute(HarvestMode::Assisted)),
            R"({"accountId":"77","total":51,"newest":"120","oldest":"9","complete":true,"pagesLoaded":2,)"
            R"("lastFetchRows":1,"mode":"assisted","lastHarvestAt":-1700000000000,"awaitingEvidence":false})");
  set(history_last_harvest_key(kAccount), "12 ");
  EXPECT_EQ(compute().last_harvest_at, 0);
}

// The harvest stores the time as std::to_string writes it; one "+" before
// it still reads, and anything else is no time at all.
TEST_F(ProgressTest, TheLastHarvestReadsOnlyAsItIsStored) {
  // The pairs with two signs guard against a reader that strips the plus and then accepts a minus.
  // The four large values are the ends of the signed 64-bit range and their first neighbours
  // outside it, which must read as 0 and not be clamped.
  const std::pair<std::string, std::int64_t> cases[] = {
      {"1700000000000", 1700000000000},   {"-1700000000000", -1700000000000},
      {"0", 0},                            {"+5", 5},
      {"+-5", 0},                          {"-+5", 0},
      {"--5", 0},                          {"++5", 0},
      {"-", 0},                            {"+", 0},
      {"", 0},                             {" 12", 0},
      {"1e3", 0},                          {"0x10", 0},
      {"9223372036854775807", INT64_MAX},  {"9223372036854775808", 0},
      {"-9223372036854775808", INT64_MIN}, {"-9223372036854775809", 0},
  };
  for (const auto& [stored, read] : cases) {
    SCOPED_TRACE(stored);
    set(history_last_harvest_key(kAccount), stored);
    EXPECT_EQ(compute().last_harvest_at, read);
  }
}

TEST_F(ProgressTest, OnlyAChangeIsSent) {
  // Holds the progress sent last, which the caller keeps between calls. Each emit compares against
  // it and updates it when an event goes out.
  HistoryProgress last;
  EXPECT_FALSE(manager_->last_progress());
  history_progress_emit(manager_.get(), progress_sender_, last, *store_, kAccount, HarvestMode::Backfill, false);
  history_progress_emit(manager_.get(), progress_sender_, last, *store_, kAccount, HarvestMode::Backfill, false);
  ASSERT_EQ(progress_events().size(), 1u);
  EXPECT_EQ(manager_->last_progress(), last);

  history_progress_emit(manager_.get(), progress_sender_, last, *store_, kAccount, HarvestMode::Backfill, true);
  ASSERT_EQ(progress_events().size(), 2u);
  // The waiting flag is part of the progress, so a change in it alone is enough to send a second
  // event.
  EXPECT_NE(progress_events()[1].find(R"("awaitingEvidence":true)"), std::string::npos);
  EXPECT_TRUE(manager_->awaiting_evidence);

  // The mirror follows every attempt, also one that sends nothing.
  manager_->awaiting_evidence = false;
  history_progress_emit(manager_.get(), progress_sender_, last, *store_, kAccount, HarvestMode::Backfill, true);
  EXPECT_EQ(progress_events().size(), 2u);
  EXPECT_TRUE(manager_->awaiting_evidence);
}

}  // namespace
}  // namespace qm::history::testing

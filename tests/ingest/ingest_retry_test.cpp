// The retry of one match: the id check, the un-retiring of an unavailable
// match and the hand-over to the match ingest, against a real app.db.
#include "ingest/ingest_retry.h"

#include "ingest_fixture.h"

namespace qm::ingest::testing {
namespace {

// Checks what ingest_retry does before and after it hands a match to the ingest, with a callback
// in place of the real ingest. retry() passes that callback, which notes the id in runs_ and
// answers "ingesting", so an empty runs_ proves that the retry stopped earlier. The tests then
// read the record, the events and the log to see whether the match was un-retired on the way.
class IngestRetryTest : public IngestTest {
 protected:
  // The ingest as the retry hands over to it; records the id it got.
  Result<IngestMatchReply> retry(std::string_view text) {
    return ingest_retry(*shared_, reader_, text, [this](IngestShared&, reader::GameReader&, std::string_view id) {
      runs_.emplace_back(id);
      return Result<IngestMatchReply>(IngestMatchReply{IngestMatchStatus::ingesting});
    });
  }
  std::string status(const std::string& id) {
    return json_string(matches::match_record_load(*store_, id).value_or(Json::object()), "status").value_or("<none>");
  }

  reader::GameReader reader_;
  std::vector<std::string> runs_;
};

TEST_F(IngestRetryTest, AnIdThatIsNotPlainDecimalIsRejectedBeforeAnything) {
  store_record(5, "unavailable");
  // The last but one is 2^64, one more than an id can hold; " 5" would name the stored match if
  // the space were skipped.
  for (const char* text : {"", "12a", "-5", "18446744073709551616", " 5"}) {
    auto reply = retry(text);
    ASSERT_FALSE(reply) << text;
    EXPECT_EQ(reply.error(), std::string("invalid match_id: ") + text);
  }
  EXPECT_TRUE(runs_.empty());
  // The match is still retired, so the id check comes before any change to the record.
  EXPECT_EQ(status("5"), "unavailable");
}

TEST_F(IngestRetryTest, AnUntrackedMatchIsNotIngested) {
  store_record(123, "played");
  // A numeric status makes the record count as untracked, just as a missing one does.
  ASSERT_TRUE(matches::match_record_store(*store_, Json{{"matchId", "124"}, {"status", 3}}));
  // The plus sign passes the parse, but the record is looked up by the text.
  for (const char* text : {"+123", "999", "124", "18446744073709551615"}) {
    auto reply = retry(text);
    ASSERT_FALSE(reply) << text;
    EXPECT_EQ(reply.error(), "That match is not tracked yet.");
  }
  EXPECT_TRUE(runs_.empty());
  EXPECT_TRUE(events("match_status").empty());
}

TEST_F(IngestRetryTest, AnUnavailableMatchIsUnretiredThenIngested) {
  // isIngested must be cleared together with the status, while an unrelated field such as heroId
  // has to survive the rewrite.
  ASSERT_TRUE(matches::match_record_store(
      *store_, Json{{"matchId", "77"}, {"status", "unavailable"}, {"isIngested", true}, {"heroId", 4}}));
  auto reply = retry("77");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(record::interface_text(*reply), R"({"status":"ingesting"})");
  EXPECT_EQ(runs_, std::vector<std::string>{"77"});
  const Json record = *matches::match_record_load(*store_, "77");
  EXPECT_EQ(record["status"], "played");
  EXPECT_EQ(record["isIngested"], false);
  EXPECT_EQ(record["heroId"], 4);
  EXPECT_EQ(log_.matching(log::Level::Info, "un-retired").size(), 1u);
  EXPECT_EQ(log_.matching(log::Level::Info, "match 77: un-retired from `unavailable` for a manual retry").size(), 1u);
  const auto sent = events("match_status");
  ASSERT_EQ(sent.size(), 1u);
  // The event carries the new status and no stage member.
  EXPECT_EQ(json_dump(sent[0]), R"({"match_id":"77","status":"played"})");
}

TEST_F(IngestRetryTest, OtherStatusesGoStraightToTheIngestAndItsAnswerIsTheReply) {
  for (const char* status : {"played", "deadlock_ingested", "available"}) {
    store_record(10, status);
    ASSERT_TRUE(retry("10")) << status;
    // The loop variable hides the method of the same name, hence this->.
    EXPECT_EQ(this->status("10"), status);
  }
  EXPECT_EQ(runs_.size(), 3u);
  EXPECT_TRUE(events("match_status").empty());
  EXPECT_TRUE(log_.matching(log::Level::Info, "un-retired").empty());

  // The retry adds nothing to an error of the ingest: the text arrives unchanged.
  auto failed = ingest_retry(*shared_, reader_, "10", [](IngestShared&, reader::GameReader&, std::string_view) {
    return Result<IngestMatchReply>(Err("the game is not running"));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the game is not running");
}

}  // namespace
}  // namespace qm::ingest::testing

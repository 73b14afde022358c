// The ingest button's road through the sources of one match, on scripted
// sources and a real app.db: which source answers, which are never touched,
// and when the game's memory may be scanned.
#include "commands/dispatcher.h"
#include "fixtures/dispatch.h"
#include "ingest/commands.h"
#include "ingest/ingest_match.h"
#include "ingest_fixture.h"
#include "matches/stages.h"
#include "reader/core/reader_core.h"
#include "reader/roster/live_snapshot.h"
#include "reader/attachment_stand_in.h"

namespace qm::ingest::testing {
namespace {

// Runs ingest_match_run with each source replaced by a lambda that notes its call in calls_ and
// returns whatever the fixture's fields hold at that moment. A test sets those fields, attaches a
// reader or kept roster if it needs one, calls run() and compares both the status and the exact
// order of calls. The record store, the event sending and the stage marking stay real, so their
// effects can be read back from app.db and the recorder. The last test takes the same sources
// through the command table instead.
constexpr MatchId kMatch = 4242;

Json metadata() { return Json{{"match_info", {{"match_id", kMatch}}}}; }

class IngestMatchTest : public IngestTest {
 protected:
  IngestMatchTest() {
    auto& s = *sources_;
    // The comma runs called() first and then yields cached_. Capturing this, not the value, lets a
    // test change the field after the sources are installed.
    s.cached_metadata = [this](MatchId) { return called("cache"), cached_; };
    s.capture = [this](std::uint32_t pid, std::uint64_t base, MatchId) {
      called("capture " + std::to_string(pid) + " " + std::to_string(base));
      return captured_;
    };
    s.enrich = [this](const matches::MatchWork&, MatchId, const Json&) { called("enrich"); };
    s.metadata_ingest = [this](const matches::MatchWork&, MatchId, const Json&) {
      called("ingest");
      return ingest_completes_;
    };
    s.public_fetch = [this](MatchId) { return called("public"), public_; };
    s.avail_poll_spawn = [this](const matches::MatchWork&, MatchId) { called("poll"); };
    s.salts_scan = [this](std::uint32_t, std::uint64_t, MatchId) { return called("salts"), salts_; };
    s.salts_submit = [this](const matches::MatchWork&, MatchId, std::uint32_t cluster, std::uint64_t salt) {
      called("submit " + std::to_string(cluster) + " " + std::to_string(salt));
    };
    // Besides noting the call this one does the real work, so a run that ends here changes the
    // record and can send a match_status event.
    s.mark_stage = [this](const matches::MatchWork& work, MatchId id, std::string_view flag) {
      called("mark " + std::string(flag));
      matches::match_record_mark_stage(work, id, flag);
    };
    s.postmatch_inflight_any = [this] { return postmatch_running_; };
    // The work shares this object with the test, so a function replaced in sources_ later takes
    // effect without installing it again.
    shared_->work.match_sources = sources_;
    app_.manage(reader_);
    // Without a tracked record each run of kMatch would end at unknown_match before a source is
    // asked.
    store_record(kMatch, "played");
  }

  void called(std::string what) { calls_.push_back(std::move(what)); }
  // The base 0x7000 is 28672 in decimal, hence "capture 321 28672" in the expected calls. With
  // with_roster false the reader is attached but keeps no roster; the default roster has match id
  // "0", which counts as being outside a match.
  void attach(bool with_roster = true) {
    reader_->with_reader([](reader::ReaderCore& reader) {
      reader::Attached& attachment = qm::test::attachment_stand_in(reader);
      attachment.pid = 321;
      attachment.client_module = reader::ClientModule{0x7000, 0x1000};
    });
    if (with_roster) roster("GameInProgress", "0", "Normal", "Ranked");
  }
  void roster(std::string phase, std::string match_id, std::string game_mode, std::string match_mode) {
    auto snapshot = std::make_shared<reader::LiveSnapshot>();
    snapshot->match_state.game_phase = std::move(phase);
    snapshot->match_state.match_id = std::move(match_id);
    snapshot->match_state.game_mode = std::move(game_mode);
    snapshot->match_state.match_mode = std::move(match_mode);
    qm::test::kept_roster_set(*reader_, snapshot);
  }
  // The reply as the page reads it.
  Result<Json> run(std::string_view text = "4242") {
    calls_.clear();
    // calls_ is emptied first, so it describes the latest run alone. TRY returns a refused id as
    // the error of run() itself, which lets tests compare errors and replies alike.
    const IngestMatchReply reply = TRY(ingest_match_run(*shared_, *reader_, text));
    return *json_parse(record::interface_text(reply));
  }
  static Result<Json> status(std::string_view word) { return Json{{"status", word}}; }

  std::shared_ptr<IngestMatchSources> sources_ = std::make_shared<IngestMatchSources>();
  std::shared_ptr<reader::GameReader> reader_ = std::make_shared<reader::GameReader>();
  std::vector<std::string> calls_;
  // Null stands for a cache miss; the default fields make every source come up empty, so an
  // unchanged fixture ends at needs_history_open.
  Json cached_ = nullptr;
  Json captured_ = Json{{"error", "match 4242 not resident — open its scoreboard, then scan"}};
  // Decides the final word once a document is found: true gives "available", false gives
  // "ingesting".
  bool ingest_completes_ = false;
  std::optional<Json> public_;
  std::optional<reader::ResolvedSalts> salts_;
  bool postmatch_running_ = false;
};

using Calls = std::vector<std::string>;

TEST_F(IngestMatchTest, TheRecordDecidesWhetherAnythingIsTried) {
  store_record(1, "available");
  EXPECT_EQ(run("1"), status("available"));
  EXPECT_TRUE(calls_.empty());
  // The lookup uses the text as received: only the stored form finds the row.
  for (std::string text : {"+4242", "04242", "7"}) EXPECT_EQ(run(text), status("unknown_match")) << text;
  // A record whose status is absent or not a string is treated like no record at all.
  ASSERT_TRUE(matches::match_record_store(*store_, Json{{"matchId", "8"}}));
  ASSERT_TRUE(matches::match_record_store(*store_, Json{{"matchId", "9"}, {"status", 3}}));
  EXPECT_EQ(run("8"), status("unknown_match"));
  EXPECT_EQ(run("9"), status("unknown_match"));
  EXPECT_TRUE(calls_.empty());
  for (std::string bad : {"", "-5", "12a", "+", "18446744073709551616"})
    EXPECT_EQ(run(bad), Result<Json>(Err("invalid match_id: " + bad))) << bad;
}

TEST_F(IngestMatchTest, TheCacheAnswersFirstAndADocumentWithoutMatchInfoDoesNotCount) {
  // Attached and outside a match, so a capture would be allowed; its absence from the calls shows
  // that the cache hit ended the search.
  attach();
  cached_ = metadata();
  EXPECT_EQ(run(), status("ingesting"));
  EXPECT_EQ(calls_, (Calls{"cache", "ingest"}));
  ingest_completes_ = true;
  // None of these stored words stops the run early, not even "unavailable" or one the code does
  // not know.
  for (std::string word : {"unavailable", "deadlock_ingested", "anything"}) {
    store_record(kMatch, word);
    EXPECT_EQ(run(), status("available")) << word;
  }
  // The document is not null but lacks match_info, so the search goes on to memory. A captured
  // document is enriched before it is ingested, a step the cached one skips.
  cached_ = Json{{"players", Json::array()}};
  captured_ = metadata();
  EXPECT_EQ(run(), status("available"));
  EXPECT_EQ(calls_, (Calls{"cache", "capture 321 28672", "enrich", "ingest"}));
  EXPECT_EQ(log_.matching(log::Level::Info, "match 4242: captured from memory on demand (ingest button)").size(), 1u);
}

TEST_F(IngestMatchTest, MemoryIsCapturedOnlyOutsideAMatchAndPostGameWorkButSaltsAreStillScanned) {
  // The calls of an attached reader that may not capture: the salts scan still takes place, and
  // only the capture is left out.
  const Calls skipped{"cache", "public", "salts", "mark needsHistoryOpen"};
  EXPECT_EQ(run(), status("needs_history_open"));  // not attached: no memory at all
  EXPECT_EQ(calls_, (Calls{"cache", "public", "mark needsHistoryOpen"}));

  // With no roster it is unknown whether a match is running, and the capture is held back as if
  // one were.
  attach(false);  // no roster read since the attach
  EXPECT_EQ(run(), status("needs_history_open"));
  EXPECT_EQ(calls_, skipped);

  roster("GameInProgress", "77", "Normal", "Ranked");
  EXPECT_EQ(run(), status("needs_history_open"));
  EXPECT_EQ(calls_, skipped);

  // The padded " invalid " match mode means no real match despite the id 77, so here the post-game
  // work alone blocks the capture. The run after it, with that work finished, does capture.
  roster("GameInProgress", "77", "Normal", " invalid ");
  postmatch_running_ = true;
  EXPECT_EQ(run(), status("needs_history_open"));
  EXPECT_EQ(calls_, skipped);

  postmatch_running_ = false;
  EXPECT_EQ(run(), status("needs_history_open"));
  EXPECT_EQ(calls_, (Calls{"cache", "capture 321 28672", "public", "salts", "mark needsHistoryOpen"}));
  // An error that is not a string cannot be quoted in the log, so the line falls back to "no
  // match_info".
  captured_ = Json{{"error", 5}};
  roster("GameInProgress", "0", "Normal", "Ranked");
  EXPECT_EQ(run(), status("needs_history_open"));
  EXPECT_EQ(calls_[1], "capture 321 28672");
  const auto lines = log_.matching(log::Level::Debug, "match 4242: not resident for on-demand capture: ");
  // Five runs came before, of which one captured; with this last run that makes two lines, one per
  // failed capture.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "match 4242: not resident for on-demand capture: match 4242 not resident — open its scoreboard, "
                      "then scan");
  EXPECT_EQ(lines[1], "match 4242: not resident for on-demand capture: no match_info");
}

TEST_F(IngestMatchTest, ThePublicServiceAndThenTheSaltsAreTheLastSources) {
  attach();
  public_ = metadata();
  EXPECT_EQ(run(), status("ingesting"));
  // The public document needs no enrich call. The poll is started because the ingest did not
  // complete; in the next run it completes and no poll follows.
  EXPECT_EQ(calls_, (Calls{"cache", "capture 321 28672", "public", "ingest", "poll"}));
  ingest_completes_ = true;
  EXPECT_EQ(run(), status("available"));
  EXPECT_EQ(calls_, (Calls{"cache", "capture 321 28672", "public", "ingest"}));

  public_.reset();
  // A zero cluster or a zero salt makes the pair unusable, so nothing is submitted. The third
  // value does not matter: 5, 9, 0 below is submitted.
  for (auto zero : {reader::ResolvedSalts{0, 9, 1}, reader::ResolvedSalts{5, 0, 1}}) {
    salts_ = zero;
    EXPECT_EQ(run(), status("needs_history_open"));
  }
  salts_ = reader::ResolvedSalts{5, 9, 0};
  EXPECT_EQ(run(), status("ingesting"));
  EXPECT_EQ(calls_, (Calls{"cache", "capture 321 28672", "public", "salts", "submit 5 9", "poll"}));
}

TEST_F(IngestMatchTest, TheHistoryOpenStageIsAnnouncedOnce) {
  EXPECT_EQ(run(), status("needs_history_open"));
  // The second run calls mark_stage again, but the flag is already in the record, so no second
  // event goes out.
  EXPECT_EQ(run(), status("needs_history_open"));
  EXPECT_EQ(events("match_status"),
            (std::vector<Json>{Json{{"match_id", "4242"}, {"status", "played"}, {"stage", "needsHistoryOpen"}}}));
  EXPECT_EQ(json_bool(*matches::match_record_load(*store_, "4242"), "needsHistoryOpen"), true);
}

TEST_F(IngestMatchTest, TheCommandAnswersTheStatusAndASourceThatThrowsFailsTheCall) {
  commands::CommandTable table;
  register_ingest_commands(table);
  EXPECT_EQ(qm::testing::dispatch_and_wait(table, app_, "ingest_match", Json{{"matchId", "4242"}}),
            (qm::testing::CommandAnswer{true, Json{{"status", "needs_history_open"}}}));
  EXPECT_EQ(qm::testing::dispatch_and_wait(table, app_, "ingest_match", Json{{"matchId", "x"}}),
            (qm::testing::CommandAnswer{false, "invalid match_id: x"}));
  // The exception text "boom" does not reach the caller, who gets the general failure of the
  // command.
  sources_->public_fetch = [](MatchId) -> std::optional<Json> { throw std::runtime_error("boom"); };
  EXPECT_EQ(qm::testing::dispatch_and_wait(table, app_, "ingest_match", Json{{"matchId", "4242"}}),
            (qm::testing::CommandAnswer{false, "command ingest_match failed unexpectedly"}));
}

}  // namespace
}  // namespace qm::ingest::testing

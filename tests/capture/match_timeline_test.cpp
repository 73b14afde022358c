// The match timeline: its listing and storage rules, where a clip lines up
// on it, the guarded setters, and the small naming rules beside them.
#include <cmath>

#include "capture/store/clip_metadata.h"
#include "capture/store/clip_rows.h"
#include "capture/store/match_timeline.h"
#include "clip_store_fixture.h"

namespace qm::capture::testing {
namespace {

// Adds a raw insert on top of the open store fixture. The values go in as store::Value, so a test
// can store a column with the wrong type, which a typed writer would not let it do.
class MatchTimelineTest : public OpenClipStoreTest {
 protected:
  // The row bypasses any typed recording function and goes straight into match_events. An ASSERT
  // in a void helper leaves only the helper: after a failed insert the test marks a failure and
  // carries on with its next line.
  void add_event(std::string_view match, store::Value kind, store::Value slot, store::Value clock, store::Value offset) {
    ASSERT_TRUE(store_->exec("INSERT INTO match_events (match_id, kind, slot, clock, offset_ms, created_at) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, 1)",
                             {match, kind, slot, clock, offset}));
  }
};

TEST_F(MatchTimelineTest, ListsOneMatchByOffsetAndFailsOnABadRow) {
  // The later event is inserted first, so the expected order can come only from sorting by
  // offset_ms and not from the order of insertion.
  add_event("41", "assist", nullptr, 95.5, std::int64_t{65400});
  // The clock is stored as the integer 95 here and as a real in the row above; both must read back
  // as doubles, this one as 95.0.
  add_event("41", "kill", std::int64_t{3}, std::int64_t{95}, std::int64_t{62000});
  // A row of another match, which the listing of "41" must leave out.
  add_event("42", "kill", std::int64_t{3}, nullptr, std::int64_t{1});
  auto listed = match_events_list(*store_, "41");
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, (std::vector<MatchEventRecord>{{"kill", 3, 95.0, 62000}, {"assist", std::nullopt, 95.5, 65400}}));
  // A match without events gives an empty list, not an error.
  EXPECT_TRUE(match_events_list(*store_, "43").value().empty());

  struct Case {
    store::Value slot, clock, offset;
    std::string error;
  };
  // Each case breaks one column. 1 << 40 is 1099511627776, a valid SQLite integer that is too
  // large for a slot, so it is reported as out of range and not cut down. The index in the texts
  // is the column's place in the listing's query, so a change to the order of the selected columns
  // changes these messages.
  const Case cases[] = {
      {std::int64_t{1} << 40, nullptr, std::int64_t{1}, "Integer 1099511627776 out of range at index: 1, name: slot"},
      {1.5, nullptr, std::int64_t{1}, "Invalid column type Real at index: 1, name: slot"},
      {nullptr, store::Blob{1}, std::int64_t{1}, "Invalid column type Blob at index: 2, name: clock"},
      {nullptr, nullptr, 1.5, "Invalid column type Real at index: 3, name: offset_ms"},
  };
  for (const Case& c : cases) {
    // A good row at offset 0 goes in before the bad one: a single unreadable row must fail the
    // whole listing, not shorten it to the rows that could be read.
    add_event("44", "kill", std::int64_t{1}, nullptr, std::int64_t{0});
    add_event("44", "kill", c.slot, c.clock, c.offset);
    auto broken = match_events_list(*store_, "44");
    ASSERT_FALSE(broken) << c.error;
    EXPECT_EQ(broken.error(), c.error);
    // Clears the match so that the next case meets its own bad row and not this one's.
    ASSERT_TRUE(store_->exec("DELETE FROM match_events WHERE match_id = '44'"));
  }
}

// Builds an event with no slot and no clock, since the alignment cases below differ only in kind
// and offset.
MatchEventRecord event(std::string kind, std::int64_t offset_ms) { return {std::move(kind), std::nullopt, std::nullopt, offset_ms}; }

// A candidate start is an event's offset in seconds less the time of the first marker, for an
// event of that marker's kind: 62000 ms and 2.0 s give 60.0. The other markers then vote on it.
// The assist at 65.4 s is expected at 60 + 5 = 65, which is 0.4 s off and counts, and the result
// stays 60.0 instead of being averaged.
TEST(ClipAlignment, LinesMarkersUpWithTheTimeline) {
  const std::vector<MatchEventRecord> kill_assist = {event("kill", 62000), event("assist", 65400)};
  struct Case {
    const char* what;
    std::vector<MatchEventRecord> events;
    std::vector<ClipEventMarker> markers;
    std::optional<double> offset;
  };
  // The tolerance includes its limit: 66.5 against 65.0 is 1.5 s and matches, against 64.9999 it
  // does not. Without an event for the first marker there is no candidate, even where the others
  // would agree on 60. A kill at 1 s with its marker at 3 s gives -2, raised to 0. The matches
  // needed in these cases fit three fifths of the markers, rounded up.
  const Case cases[] = {
      {"both markers line up at 60 s", kill_assist, {{"kill", 2.0}, {"assist", 5.0}}, 60.0},
      {"one of the two required", {event("kill", 62000)}, {{"kill", 2.0}, {"assist", 5.0}}, std::nullopt},
      {"the first marker's kind is missing", kill_assist, {{"ult", 2.0}, {"kill", 2.0}, {"assist", 5.4}}, std::nullopt},
      {"1.5 s off still matches", {event("kill", 62000), event("assist", 66500)}, {{"kill", 2.0}, {"assist", 5.0}}, 60.0},
      {"1.5001 s off does not", {event("kill", 62000), event("assist", 66500)}, {{"kill", 2.0}, {"assist", 4.9999}},
       std::nullopt},
      {"kinds compare exactly", {event("Kill", 62000)}, {{"kill", 2.0}}, std::nullopt},
      {"a start before the recording is 0", {event("kill", 1000)}, {{"kill", 3.0}}, 0.0},
      {"equal scores: the earliest candidate", {event("kill", 10000), event("kill", 30000)}, {{"kill", 1.0}}, 9.0},
      {"a better later candidate wins",
       {event("kill", 10000), event("kill", 30000), event("death", 34000)},
       {{"kill", 1.0}, {"death", 5.0}},
       29.0},
      // 3 markers need 2, 4 need 3, 5 need 3.
      {"2 of 3", kill_assist, {{"kill", 2.0}, {"assist", 5.0}, {"ult", 9.0}}, 60.0},
      {"2 of 4", kill_assist, {{"kill", 2.0}, {"assist", 5.0}, {"ult", 9.0}, {"ult", 10.0}}, std::nullopt},
      {"3 of 5",
       {event("kill", 62000), event("assist", 65400), event("death", 70000)},
       {{"kill", 2.0}, {"assist", 5.0}, {"death", 10.0}, {"ult", 11.0}, {"parry", 12.0}},
       60.0},
      {"one event may serve two markers", {event("kill", 62000)}, {{"kill", 2.0}, {"kill", 2.5}}, 60.0},
      {"no markers", kill_assist, {}, std::nullopt},
      {"no events", {}, {{"kill", 2.0}}, std::nullopt},
  };
  // The offsets are compared exactly, which works because the chosen numbers give whole seconds;
  // the case's text tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(clip_match_offset_estimate(c.events, c.markers), c.offset) << c.what;

  // Ten markers need six.
  std::vector<ClipEventMarker> ten;
  // Markers at 0, 10, up to 90 s.
  for (int i = 0; i < 10; ++i) ten.push_back({"kill", static_cast<double>(i * 10)});
  std::vector<MatchEventRecord> six;
  // Kills at 100, 110, up to 150 s. From a start of 100 they meet the markers at 0 to 50 s, just
  // the six needed; a start of 110 would meet only five.
  for (int i = 0; i < 6; ++i) six.push_back(event("kill", 100000 + i * 10000));
  EXPECT_EQ(clip_match_offset_estimate(six, ten), 100.0);
  // Without the kill at 150 s the best start has five matches of ten, so there is no estimate at
  // all.
  six.pop_back();
  EXPECT_EQ(clip_match_offset_estimate(six, ten), std::nullopt);
}

// The first value written wins: the second offset and the second mode report success but change
// nothing, and so do writes to an id that has no row.
TEST_F(MatchTimelineTest, SettersWriteOnlyWhereNothingIsStored) {
  ASSERT_TRUE(store_->exec("INSERT INTO clips (match_id, timestamp, file_path, created_at) VALUES ('41', 1, '/a', 1)"));
  // SQLite assigns the id, so it is read back; id + 1 is then sure to be unused, as the table
  // holds one clip.
  std::int64_t id = store_->query("SELECT id FROM clips").value()[0][0].integer().value();
  ASSERT_TRUE(clip_match_offset_set(*store_, id, 60.0));
  ASSERT_TRUE(clip_match_offset_set(*store_, id, 12.0));
  ASSERT_TRUE(clip_match_mode_set(*store_, id, "Ranked"));
  ASSERT_TRUE(clip_match_mode_set(*store_, id, "Unranked"));
  ASSERT_TRUE(clip_match_offset_set(*store_, id + 1, 1.0));  // no such row
  ASSERT_TRUE(clip_match_mode_set(*store_, id + 1, "Ranked"));
  ClipRecord r = clip_rows_query(*store_, kClipsNewestFirst).value().at(0);
  EXPECT_EQ(r.match_offset_s, 60.0);
  EXPECT_EQ(r.match_mode, "Ranked");

  // The offset must be empty again, or the setter would have nothing to write and the trigger
  // would not fire. It also has to be cleared before the trigger exists, since the trigger refuses
  // this update too.
  ASSERT_TRUE(store_->exec("UPDATE clips SET match_offset_s = NULL"));
  ASSERT_TRUE(store_->exec("CREATE TRIGGER refuse BEFORE UPDATE ON clips BEGIN SELECT RAISE(ABORT, 'nope'); END"));
  auto refused = clip_match_offset_set(*store_, id, 1.0);
  ASSERT_FALSE(refused);
  // The trigger's own text reaches the caller unchanged, so a refused write can be told from one
  // that found a value in place.
  EXPECT_EQ(refused.error(), "nope");
}

// Numbers in the gaps, such as 5 and 6, and negative ones have no label; they do not fall back to
// a neighbour or a default.
TEST(MatchModeLabel, NamesTheKnownModesOnly) {
  const std::pair<std::int64_t, std::optional<std::string_view>> numbers[] = {
      {1, "Unranked"}, {2, "PrivateLobby"}, {3, "CoopBot"}, {4, "Ranked"}, {7, "HeroLabs"},
      {8, "NewPlayerPlacement"}, {0, std::nullopt}, {5, std::nullopt}, {6, std::nullopt}, {9, std::nullopt},
      {-4, std::nullopt}};
  for (const auto& [mode, label] : numbers) EXPECT_EQ(match_mode_label(mode), label) << mode;

  // The field must be a JSON integer: 4.0 is refused although it equals 4, and so is the string
  // "4". 18446744073709551615 is the largest unsigned 64-bit value and does not fit the signed
  // number the label is looked up by. A record that is not an object gives no label instead of
  // throwing.
  const std::pair<const char*, std::optional<std::string_view>> records[] = {
      {R"({"matchMode":4})", "Ranked"}, {R"({"matchMode":4.0})", std::nullopt}, {R"({"matchMode":4.5})", std::nullopt},
      {R"({"matchMode":"4"})", std::nullopt}, {R"({"matchMode":18446744073709551615})", std::nullopt},
      {R"({})", std::nullopt}, {R"([4])", std::nullopt}};
  for (const auto& [text, label] : records) EXPECT_EQ(match_mode_label_of_record(Json::parse(text)), label) << text;
}

// A track without a title is named by its place: a lone one is "Audio", the first of several is
// "Mix", and a later one is "Track" with its zero-based position.
TEST(AudioTrackLabels, TitlesWinAndTheRestAreNamedByPlace) {
  using Titles = std::vector<std::optional<std::string>>;
  using Labels = std::vector<std::string>;
  EXPECT_EQ(audio_track_labels_build({}), Labels{});
  EXPECT_EQ(audio_track_labels_build({std::nullopt}), Labels{"Audio"});
  EXPECT_EQ(audio_track_labels_build({std::nullopt, std::nullopt}), (Labels{"Mix", "Track 1"}));
  // The untitled track at position 2 is "Track 2" although it is the first to need a number,
  // because titled tracks use up their positions. Equal titles are kept as they are and not made
  // unique.
  EXPECT_EQ(audio_track_labels_build(Titles{std::nullopt, "Game", std::nullopt, "Game"}),
            (Labels{"Mix", "Game", "Track 2", "Game"}));
  EXPECT_EQ(audio_track_labels_build(Titles{"Mic"}), Labels{"Mic"});
  EXPECT_EQ(audio_track_labels_build(Titles{"Everything", std::nullopt}), (Labels{"Everything", "Track 1"}));
}

}  // namespace
}  // namespace qm::capture::testing

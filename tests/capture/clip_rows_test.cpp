// Clip rows on a real clips.db: the record and its JSON, the storage rules
// that fail a query, lookups, and deleting a clip with its files.
#include <map>
#include <regex>

#include "capture/store/clip_files.h"
#include "capture/store/clip_metadata.h"
#include "capture/store/clip_rows.h"
#include "clip_store_fixture.h"

namespace qm::capture::testing {
namespace {

using Columns = std::vector<std::pair<std::string, store::Value>>;

// Inserts one clip: the required columns with plain values, then `columns`
// on top. The id of the new row.
std::int64_t insert_clip(ClipStore& store, const Columns& columns = {}) {
  // The map holds each column once, so an entry in `columns` replaces the plain value of the same
  // name instead of listing the column twice.
  std::map<std::string, store::Value> values = {
      {"match_id", "41"}, {"timestamp", std::int64_t{1000}}, {"file_path", "/c/41-1000.mp4"},
      {"created_at", std::int64_t{1000}}};
  // When `columns` itself names a column twice, the later entry wins; the storage class test below
  // relies on this.
  for (const auto& [name, value] : columns) values[name] = value;
  std::string names, marks;
  store::Params params;
  // Names, marks and parameters grow in the same pass, so the third name always meets ?3 and the
  // third value. Values are bound, while names go into the SQL as they are and must be plain
  // column names.
  for (const auto& [name, value] : values) {
    names += (names.empty() ? "" : ", ") + name;
    marks += fmt::format("{}?{}", marks.empty() ? "" : ", ", params.size() + 1);
    params.push_back(value);
  }
  // The insert and the row id are taken in one call on the same connection, so the id is that of
  // this insert. ASSERT_TRUE would not compile here, as it returns without a value.
  return store.with_connection([&](store::Connection& db) {
    EXPECT_TRUE(db.exec(fmt::format("INSERT INTO clips ({}) VALUES ({})", names, marks), params, store::Prepare::Fresh));
    return db.last_insert_rowid();
  });
}

class ClipRowsTest : public OpenClipStoreTest {
 protected:
  // Only for queries expected to succeed; tests of a failing query call clip_rows_query themselves
  // and look at the error.
  std::vector<ClipRecord> all() { return clip_rows_query(*store_, kClipsNewestFirst).value(); }
  fs::path tracks_dir() const { return capture_dir() / "clips" / "tracks"; }
};

// Spelled exactly as the writer spells it, without spaces and in member order, so the expected
// JSON of a record can contain it unchanged.
constexpr std::string_view kBreakdown =
    R"({"factors":[{"key":"kill","label":"Kills","points":300}],"base":300,"multiplier":1.5,"modifiers":[],"total":450})";

TEST_F(ClipRowsTest, AFullRowBecomesTheRecordAndItsJsonInColumnOrder) {
  // Some stored values differ from what the record gives back: the events text has outer spaces
  // and an extra member, and pinned is 2, which reads as true.
  std::int64_t id = insert_clip(*store_, {{"hero_id", std::int64_t{7}},
                                          {"event_type", "kill"},
                                          {"duration_s", 12.5},
                                          {"game_mode", "Normal"},
                                          {"thumbnail_path", "/c/thumbs/41-1000.jpg"},
                                          {"events", R"( [{"type":"kill","timestamp":2.0,"extra":1}] )"},
                                          {"file_size_bytes", std::int64_t{1 << 20}},
                                          {"impact_score", std::int64_t{450}},
                                          {"impact_breakdown", kBreakdown},
                                          {"pinned", std::int64_t{2}},
                                          {"title", "Triple \"kill\""},
                                          {"width", std::int64_t{1920}},
                                          {"height", std::int64_t{1080}},
                                          {"fps", std::int64_t{60}},  // an integer reads as a float
                                          {"match_offset_s", 61.25},
                                          {"match_mode", "Ranked"},
                                          {"audio_tracks", R"(["Mix","Track 1"])"}});
  auto rows = all();
  ASSERT_EQ(rows.size(), 1u);
  const ClipRecord& r = rows[0];
  EXPECT_EQ(r.id, id);
  EXPECT_EQ(r.events, (std::vector<ClipEventMarker>{{"kill", 2.0}}));
  EXPECT_TRUE(r.pinned);
  EXPECT_EQ(r.fps, 60.0);
  ASSERT_TRUE(r.impact_breakdown);
  EXPECT_EQ(r.impact_breakdown->total, 450);

  // Doubled braces are literal braces to fmt; the two single pairs take the id and the breakdown.
  // The events are written from the parsed markers, so "extra" is gone, and fps shows 60.0
  // although 60 was stored.
  EXPECT_EQ(record::interface_text(r),
            fmt::format(R"({{"id":{},"match_id":"41","hero_id":7,"event_type":"kill","timestamp":1000,)"
                        R"("file_path":"/c/41-1000.mp4","duration_s":12.5,"game_mode":"Normal",)"
                        R"("thumbnail_path":"/c/thumbs/41-1000.jpg","events":[{{"type":"kill","timestamp":2.0}}],)"
                        R"("created_at":1000,"file_size_bytes":1048576,"impact_score":450,"impact_breakdown":{},)"
                        R"("pinned":true,"title":"Triple \"kill\"","width":1920,"height":1080,"fps":60.0,)"
                        R"("match_offset_s":61.25,"match_mode":"Ranked","audio_tracks":["Mix","Track 1"]}})",
                        id, kBreakdown));
}

TEST_F(ClipRowsTest, ABareRowHasNullsAndNoBreakdownKey) {
  // The null replaces the plain match_id of insert_clip. Nothing sets event_type or pinned, so
  // "manual" and false come from the table's own defaults. Of the absent values only
  // impact_breakdown loses its key; the others are written as null.
  std::int64_t id = insert_clip(*store_, {{"match_id", nullptr}});
  EXPECT_EQ(record::interface_text(all().at(0)),
            fmt::format(R"({{"id":{},"match_id":null,"hero_id":null,"event_type":"manual","timestamp":1000,)"
                        R"("file_path":"/c/41-1000.mp4","duration_s":null,"game_mode":null,"thumbnail_path":null,)"
                        R"("events":null,"created_at":1000,"file_size_bytes":null,"impact_score":null,"pinned":false,)"
                        R"("title":null,"width":null,"height":null,"fps":null,"match_offset_s":null,"match_mode":null,)"
                        R"("audio_tracks":null}})",
                        id));
}

TEST_F(ClipRowsTest, JsonThatDoesNotReadOnlyLeavesItsFieldAbsent) {
  struct Case {
    std::string events, breakdown, tracks;
    bool events_present, breakdown_present, tracks_present;
  };
  // Each text is judged by itself: in the last case the events fail while the breakdown and the
  // tracks still read. "{}" is no breakdown because required members are missing, and a single
  // number among the track names loses the whole list. White space around the JSON is allowed.
  const Case cases[] = {
      {"[]", "{}", "[]", true, false, true},  // an empty list is a list
      {"not json", std::string(kBreakdown) + " x", R"(["a",1])", false, false, false},
      {R"({"type":"kill","timestamp":1})", "[]", R"("Mix")", false, false, false},  // other JSON types
      {R"([{"type":"kill"}])", std::string(kBreakdown), "\n[\"Audio\"]\t", false, true, true},
  };
  for (const Case& c : cases) {
    // The table holds one row at a time, so rows[0] is the row of the current case.
    ASSERT_TRUE(store_->exec("DELETE FROM clips"));
    insert_clip(*store_, {{"events", c.events}, {"impact_breakdown", c.breakdown}, {"audio_tracks", c.tracks}});
    auto rows = all();
    ASSERT_EQ(rows.size(), 1u) << c.events;  // the row is still listed
    EXPECT_EQ(rows[0].events.has_value(), c.events_present) << c.events;
    EXPECT_EQ(rows[0].impact_breakdown.has_value(), c.breakdown_present) << c.breakdown;
    EXPECT_EQ(rows[0].audio_tracks.has_value(), c.tracks_present) << c.tracks;
  }
  // Reads the row the last case left behind.
  EXPECT_EQ(all()[0].audio_tracks, std::vector<std::string>{"Audio"});
}

// A table that allows what the schema forbids, as a hand-edited or foreign
// file might: one bad row fails the whole query, whatever the other rows are.
class LooseClipRowsTest : public ClipStoreTest {
 protected:
  LooseClipRowsTest() {
    // The table has to exist before a test opens the store, which then works with these loose
    // columns instead of its own.
    fs::create_directories(clips_dir());
    auto db = store::Connection::open(db_path()).value();
    // Every column but the id without a type or a constraint; a column the
    // list reads through an expression (the title's start) by its name.
    const std::string names =
        std::regex_replace(std::string(kClipColumns.substr(4)), std::regex(R"(\w+\((\w+)[^)]*\))"), "$1");
    // The column list must begin with "id, ": substr(4) cuts those four characters, because the id
    // is declared here as the primary key.
    EXPECT_TRUE(db.exec(fmt::format("CREATE TABLE clips (id INTEGER PRIMARY KEY, {})", names)));
  }
};

TEST_F(LooseClipRowsTest, AValueOfTheWrongStorageClassFailsTheWholeQuery) {
  auto store = clip_store_open();
  // This table has no defaults, so even the good row must be given its pinned and event_type.
  insert_clip(*store, {{"pinned", std::int64_t{0}}, {"event_type", "kill"}});
  struct Case {
    Columns bad;
    std::string error;
  };
  // The index is the column's place in the select list, counted from 0: id is 0, match_id 1,
  // hero_id 2. Values are not converted to fit: the text "60" fails for fps, although the integer
  // 60 is accepted elsewhere.
  const Case cases[] = {
      {{{"timestamp", nullptr}}, "Invalid column type Null at index: 4, name: timestamp"},
      {{{"hero_id", 7.5}}, "Invalid column type Real at index: 2, name: hero_id"},
      {{{"pinned", nullptr}}, "Invalid column type Null at index: 14, name: pinned"},
      {{{"file_path", store::Blob{'/', 'a'}}}, "Invalid column type Blob at index: 5, name: file_path"},
      {{{"fps", "60"}}, "Invalid column type Text at index: 18, name: fps"},
      {{{"event_type", nullptr}}, "Invalid column type Null at index: 3, name: event_type"},
  };
  for (const Case& c : cases) {
    // A created_at of 2000 against the good row's 1000 puts the bad row first in the newest-first
    // order.
    Columns columns = {{"created_at", std::int64_t{2000}}, {"event_type", "kill"}, {"pinned", std::int64_t{0}},
                       {"file_path", "/c/bad.mp4"}};
    columns.insert(columns.end(), c.bad.begin(), c.bad.end());  // the bad value wins
    std::int64_t id = insert_clip(*store, columns);
    auto rows = clip_rows_query(*store, kClipsNewestFirst);
    ASSERT_FALSE(rows) << c.error;
    EXPECT_EQ(rows.error(), c.error);
    // The lookup has no way to return an error, so a row that cannot be read looks the same as no
    // row.
    EXPECT_EQ(clip_find_by_path(*store, "/c/bad.mp4"), std::nullopt);
    // Deleting by id leaves the good row in place for the next case.
    ASSERT_TRUE(store->exec("DELETE FROM clips WHERE id = ?1", {id}));
  }
  // With the bad rows gone the same query works again on the same open store.
  EXPECT_EQ(clip_rows_query(*store, kClipsNewestFirst).value().size(), 1u);
}

TEST_F(ClipRowsTest, TheQuerySuffixesRunAndLookupsMatchExactly) {
  EXPECT_TRUE(all().empty());  // an empty table is no error
  // The three clips differ in just what the suffixes select on: created_at runs 10, 20, 30, the
  // scores are 5, 9 and none, and only the newest has a marker in its events.
  insert_clip(*store_, {{"file_path", "/c/Old.mp4"}, {"created_at", std::int64_t{10}}, {"impact_score", std::int64_t{5}}});
  std::int64_t newer = insert_clip(*store_, {{"file_path", "/c/new.mp4"}, {"created_at", std::int64_t{20}},
                                             {"impact_score", std::int64_t{9}}, {"events", "[]"}});
  insert_clip(*store_, {{"file_path", "/c/unscored.mp4"}, {"created_at", std::int64_t{30}},
                        {"events", R"([{"type":"kill","timestamp":1.0}])"}});

  auto paths = [](const std::vector<ClipRecord>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.file_path);
    return out;
  };
  EXPECT_EQ(paths(all()), (std::vector<std::string>{"/c/unscored.mp4", "/c/new.mp4", "/c/Old.mp4"}));
  // The newest clip has no score and must not appear. Two clips are scored, but with these
  // parameters only the newer one comes back.
  EXPECT_EQ(paths(clip_rows_query(*store_, kClipsRecentScored, {std::int64_t{5}, std::int64_t{1}}).value()),
            std::vector<std::string>{"/c/new.mp4"});
  EXPECT_EQ(paths(clip_rows_query(*store_, kClipById, {newer}).value()), std::vector<std::string>{"/c/new.mp4"});
  // Both other clips already have a score, so only the unscored one with a marker is due.
  EXPECT_EQ(paths(clip_rows_query(*store_, kClipsToRescore).value()), std::vector<std::string>{"/c/unscored.mp4"});
  // None of the three was given a size, a frame rate or audio tracks, so all of them are listed.
  EXPECT_EQ(clip_rows_query(*store_, kClipsMissingMetadata).value().size(), 3u);

  EXPECT_EQ(clip_find_by_path(*store_, "/c/new.mp4")->id, newer);
  EXPECT_EQ(clip_find_by_path(*store_, "/c/New.mp4"), std::nullopt);
  // The stored name is "/c/Old.mp4": paths are compared by exact case.
  EXPECT_EQ(clip_find_by_path(*store_, "/c/old.mp4"), std::nullopt);
  EXPECT_EQ(clip_file_path_get(*store_, newer), "/c/new.mp4");
  EXPECT_EQ(clip_file_path_get(*store_, newer + 100), std::nullopt);
}

class ClipDeleteTest : public ClipRowsTest {
 protected:
  // A clip with its video, thumbnail and two track files, and the files of
  // its neighbours that share the start of its name.
  std::int64_t clip_with_files() {
    // The row comes first because the track file names contain its id. The video and thumbnail
    // names are fixed, so a test can lay out only one such clip.
    std::int64_t id = insert_clip(*store_, {{"file_path", video().string()}, {"thumbnail_path", thumb().string()}});
    write_file(video(), "video");
    write_file(thumb(), "jpeg");
    for (const std::string& name : track_names(id)) write_file(tracks_dir() / name, "aac");
    for (const std::string& name : neighbour_names(id)) write_file(tracks_dir() / name, "keep");
    return id;
  }
  fs::path video() const { return capture_dir() / "clips" / "41-1000.mp4"; }
  fs::path thumb() const { return capture_dir() / "clips" / "thumbs" / "41-1000.jpg"; }
  static std::vector<std::string> track_names(std::int64_t id) {
    return {fmt::format("clip_{}_t0.m4a", id), fmt::format("clip_{}_t1.m4a", id)};
  }
  static std::vector<std::string> neighbour_names(std::int64_t id) {
    // For id 1 these are clip_10_t0.m4a, clip_1.jpg and xclip_1_t0.m4a: a longer id, no track
    // part, and a prefix that is not at the start.
    return {fmt::format("clip_{}0_t0.m4a", id), fmt::format("clip_{}.jpg", id), fmt::format("xclip_{}_t0.m4a", id)};
  }
  std::vector<std::string> tracks_left() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(tracks_dir())) out.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so expected lists must be sorted the same way.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(ClipDeleteTest, DeletesTheRowAndEveryFileOfTheClipOnlyEvenWhenTheVideoIsGone) {
  std::int64_t id = clip_with_files();
  // The missing video is the first hurdle: the thumbnail and the track files must still go.
  fs::remove(video());
  // This event belongs to match 41, the same match as the clip, and must outlive it; the count at
  // the end checks that.
  ASSERT_TRUE(store_->exec("INSERT INTO match_events (match_id, kind, offset_ms, created_at) VALUES ('41', 'kill', 1, 1)"));
  // Only regular files go: a folder and a link that share the prefix stay,
  // and so does what the link points at.
  fs::create_directories(tracks_dir() / fmt::format("clip_{}_tdir", id));
  write_file(root_ / "outside.m4a", "elsewhere");
  fs::create_symlink(root_ / "outside.m4a", tracks_dir() / fmt::format("clip_{}_t9.m4a", id));

  ASSERT_TRUE(clip_delete_with_files(*store_, id));
  EXPECT_TRUE(all().empty());
  EXPECT_FALSE(fs::exists(thumb()));
  std::vector<std::string> kept = neighbour_names(id);
  kept.push_back(fmt::format("clip_{}_t9.m4a", id));
  kept.push_back(fmt::format("clip_{}_tdir", id));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(tracks_left(), kept);
  // The link's target still has its content, so nothing outside the tracks folder was touched.
  EXPECT_EQ(read_file(root_ / "outside.m4a"), "elsewhere");
  EXPECT_EQ(store_->query("SELECT COUNT(*) FROM match_events").value()[0][0].integer(), 1);
}

TEST_F(ClipDeleteTest, TrackFilesOfSevenAreNotThoseOfSeventy) {
  // A clip's files are those starting with "clip_", its id and "_t". For 7 that excludes
  // clip_70_t0.m4a, where a 0 follows the 7, and clip_7.jpg, which lacks the "_t". A negative id
  // keeps its minus sign in the name, so -7 and 7 do not share files.
  for (std::string name : {"clip_7_t0.m4a", "clip_7_t1.m4a", "clip_70_t0.m4a", "clip_7.jpg", "clip_-7_t0.m4a"})
    write_file(tracks_dir() / name, "x");
  clip_track_files_delete(7);
  EXPECT_EQ(tracks_left(), (std::vector<std::string>{"clip_-7_t0.m4a", "clip_7.jpg", "clip_70_t0.m4a"}));
  clip_track_files_delete(-7);
  EXPECT_EQ(tracks_left(), (std::vector<std::string>{"clip_7.jpg", "clip_70_t0.m4a"}));
  fs::remove_all(tracks_dir());
  clip_track_files_delete(7);  // no folder: nothing happens
}

TEST_F(ClipDeleteTest, AFailingDeleteLeavesEveryFile) {
  std::int64_t id = clip_with_files();
  // SQLite aborts the delete of the row, so this test holds only if no file is removed before the
  // row is gone.
  ASSERT_TRUE(store_->exec("CREATE TRIGGER refuse BEFORE DELETE ON clips BEGIN SELECT RAISE(ABORT, 'nope'); END"));
  auto deleted = clip_delete_with_files(*store_, id);
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error(), "nope");
  EXPECT_EQ(all().size(), 1u);
  EXPECT_TRUE(fs::exists(video()));
  EXPECT_TRUE(fs::exists(thumb()));
  // Two track files and three neighbours.
  EXPECT_EQ(tracks_left().size(), 5u);
}

TEST_F(ClipDeleteTest, AFileThatCannotBeRemovedStopsNothing) {
  std::int64_t id = clip_with_files();
  std::vector<fs::path> attempted;
  // The remover notes each path it is asked for, refuses the video and the first track file as
  // busy, and really deletes the others. It refers to locals of this test, so it must not be
  // called after they are gone.
  store_->set_file_remover([&](const fs::path& path) {
    attempted.push_back(path);
    if (path == video() || path.filename() == fmt::format("clip_{}_t0.m4a", id))
      return std::make_error_code(std::errc::device_or_resource_busy);
    return unlink_file(path);
  });
  // The delete reports success although two files stay behind: the row is gone and files that
  // refuse are left.
  ASSERT_TRUE(clip_delete_with_files(*store_, id));
  EXPECT_TRUE(all().empty());
  EXPECT_TRUE(fs::exists(video()));
  EXPECT_FALSE(fs::exists(thumb()));
  std::vector<std::string> left = neighbour_names(id);
  left.push_back(fmt::format("clip_{}_t0.m4a", id));
  std::sort(left.begin(), left.end());
  EXPECT_EQ(tracks_left(), left);
  // The attempts went on past both refusals, and the neighbours were never handed to the remover.
  EXPECT_EQ(attempted.size(), 4u);  // video, thumbnail, two track files

  // An id without a row succeeds and removes only its track files.
  store_->set_file_remover(unlink_file);
  ASSERT_TRUE(clip_delete_with_files(*store_, id));
  std::vector<std::string> neighbours = neighbour_names(id);
  std::sort(neighbours.begin(), neighbours.end());
  EXPECT_EQ(tracks_left(), neighbours);
  // The deleted row was what named the video, so a second delete cannot find it; track files are
  // found by the id alone.
  EXPECT_TRUE(fs::exists(video()));
}

TEST_F(ClipRowsTest, MetadataStatementsWriteTheirColumns) {
  std::int64_t id = insert_clip(*store_);
  // 59.94 has no exact binary form, but a SQLite real is the same 8-byte double, so the exact
  // comparison below holds.
  ASSERT_TRUE(clip_video_meta_set(*store_, id, 2560, 1440, 59.94));
  ASSERT_TRUE(clip_audio_tracks_set(*store_, id, {"Mix", "Track 1", "Say \"hi\""}));
  // The track names are stored as one JSON text, with the quotes inside a name escaped.
  EXPECT_EQ(*store_->query("SELECT audio_tracks FROM clips").value()[0][0].text(), R"(["Mix","Track 1","Say \"hi\""])");
  ClipRecord r = all().at(0);
  EXPECT_EQ(r.width, 2560);
  EXPECT_EQ(r.height, 1440);
  EXPECT_EQ(r.fps, 59.94);
  EXPECT_EQ(r.audio_tracks, (std::vector<std::string>{"Mix", "Track 1", "Say \"hi\""}));
  // No tracks is stored as an empty list, which reads back as a list and not as an absent value.
  ASSERT_TRUE(clip_audio_tracks_set(*store_, id, {}));
  EXPECT_EQ(all().at(0).audio_tracks, std::vector<std::string>{});
}

TEST_F(ClipRowsTest, ThePruneReadsEveryClipNewestFirstWithItsSize) {
  std::int64_t old_id = insert_clip(*store_, {{"created_at", std::int64_t{1}}, {"file_size_bytes", std::int64_t{300}},
                                              {"thumbnail_path", "/t.jpg"}});
  // This clip has neither a size nor a thumbnail. The prune row gives the missing size as 0 and
  // the missing thumbnail as absent, and the pinned clip is listed with its flag, not left out.
  std::int64_t new_id = insert_clip(*store_, {{"created_at", std::int64_t{2}}, {"pinned", std::int64_t{1}}});
  auto rows = store_->with_connection([](store::Connection& db) { return clip_prune_rows_read(db); });
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<ClipPruneRow>{{new_id, "/c/41-1000.mp4", std::nullopt, 0, true},
                                              {old_id, "/c/41-1000.mp4", "/t.jpg", 300, false}}));

  // SQLite keeps 1.5 as a real even in an integer column, since converting it would lose the
  // fraction.
  ASSERT_TRUE(store_->exec("UPDATE clips SET file_size_bytes = 1.5 WHERE id = ?1", {old_id}));
  rows = store_->with_connection([](store::Connection& db) { return clip_prune_rows_read(db); });
  ASSERT_FALSE(rows);
  // The index counts the prune query's own shorter column list, where the size comes after id,
  // path and thumbnail. As with the clip list, one bad row fails the whole read.
  EXPECT_EQ(rows.error(), "Invalid column type Real at index: 3, name: file_size_bytes");
}

}  // namespace
}  // namespace qm::capture::testing

// The clip library's lists, deletion, edits, upkeep and editor project
// through the real dispatcher on a real clips.db.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "capture/commands/clip_library.h"
#include "capture/commands/clip_rescore.h"
#include "capture/commands/clip_command_fixture.h"
#include "capture/store/capture_settings.h"
#include "capture/store/display_name.h"

namespace qm::capture::testing {
namespace {

// Drives the clip library commands through the shared fixture and compares each answer with the
// rows, settings and files left behind. Tests seed rows, dispatch a command, then read the store
// directly, so an answer and its stored effect are checked apart. The compact list is checked
// against the plain one: record_from_columns rebuilds a record from the columns and the plain list
// supplies the expected value. SQL triggers play a delete that fails and a second writer.
// EditorProjectTest adds a direct read of the saved project, and two tests call the title and fact
// functions without a store.
TEST_F(ClipCommandTest, ListsComeInTheirOrderAndRecentOnesOnlyScored) {
  EXPECT_EQ(call("clip_list"), (CommandAnswer{true, Json::array()}));
  EXPECT_EQ(call("clip_list_recent", {{"sinceMs", 0}, {"limit", 10}}), (CommandAnswer{true, Json::array()}));

  // Equal scores on a and b make the time decide between them, and best is the oldest, so ordering
  // by time and ordering by score give different lists.
  const auto a = seed({{"created_at", 100}, {"impact_score", 50}});
  const auto b = seed({{"created_at", 200}, {"impact_score", 50}});
  const auto unscored = seed({{"created_at", 300}});
  const auto best = seed({{"created_at", 50}, {"impact_score", 90}});

  CommandAnswer all = call("clip_list");
  ASSERT_TRUE(all.ok) << all.value;
  // Newest first by created_at: 300, 200, 100, 50. The score plays no part here.
  EXPECT_EQ(ids_of(all.value), (std::vector<std::int64_t>{unscored, b, a, best}));
  // The 21 keys are the twenty that record_from_columns sets on each record plus timestamp.
  // impact_breakdown is left out when its column is null, not sent as null.
  EXPECT_EQ(all.value[0].size(), 21u) << "no breakdown, no key";

  // The recent list sorts by score, then newest first, and the limit cuts after sorting: with
  // limit 2, best (90) and b (50, time 200) stay and a (50, time 100) falls off. Since 150 leaves
  // b alone, because the clip at 300 has no score. A limit of 0 is valid and gives an empty list.
  struct Case {
    std::int64_t since;
    std::uint32_t limit;
    std::vector<std::int64_t> ids;
  } cases[] = {{0, 10, {best, b, a}}, {150, 10, {b}}, {0, 2, {best, b}}, {0, 0, {}}, {301, 10, {}}};
  for (const Case& c : cases) {
    CommandAnswer recent = call("clip_list_recent", {{"sinceMs", c.since}, {"limit", c.limit}});
    ASSERT_TRUE(recent.ok) << recent.value;
    EXPECT_EQ(ids_of(recent.value), c.ids) << c.since << " " << c.limit;
  }

  // The limit must be a whole number that fits 32 unsigned bits; 4294967296 is 2^32, the first
  // value too large. It is refused rather than wrapped round to 0.
  for (const Json& limit : {Json(-1), Json(2.5), Json("10"), Json(4294967296LL)})
    EXPECT_FALSE(call("clip_list_recent", {{"sinceMs", 0}, {"limit", limit}}).ok) << limit;
  EXPECT_FALSE(call("clip_list_recent", {{"sinceMs", 1.5}, {"limit", 1}}).ok);
  // 3.0 is a floating-point number in JSON, so it is refused as an id although its value is whole.
  // Row 3 exists, so a lenient conversion would show as a missing row on the next check.
  EXPECT_FALSE(call("clip_delete", {{"id", 3.0}}).ok);
  EXPECT_TRUE(row_exists(3));
}

// The columns read back to the clip list's records, field for field (the
// record's `timestamp` aside: the page reads `created_at`), each text kept
// once however often the clips share it.
Json record_from_columns(const Json& columns, std::size_t i) {
  const Json& texts = columns.at("texts");
  // Text cells hold an index into the shared texts array, and a null cell stays null instead of
  // being looked up.
  const auto text = [&](const Json& at) { return at.is_null() ? Json(nullptr) : texts.at(at.get<std::size_t>()); };
  const auto cell = [&](const char* name) -> const Json& { return columns.at(name).at(i); };
  // The folder part keeps its trailing slash, so plain joining restores the path: "/videos/clips/"
  // and "clip_1.mp4". A null folder means there is no path at all; a bare name such as "bare.mp4"
  // therefore needs a folder cell that is not null.
  const auto path = [&](const char* dir, const char* name) {
    if (cell(dir).is_null()) return Json(nullptr);
    return Json(text(cell(dir)).get<std::string>() + text(cell(name)).get<std::string>());
  };
  // Each entry takes four cells in a row: key, label, detail and a number. The caller names the
  // number, points for factors and factor for modifiers. A null detail leaves the key out of the
  // record, as the plain list does.
  const auto quads = [&](const Json& flat, const char* last) {
    Json out = Json::array();
    for (std::size_t k = 0; k < flat.size(); k += 4) {
      Json entry = {{"key", text(flat[k])}, {"label", text(flat[k + 1])}};
      if (!flat[k + 2].is_null()) entry["detail"] = text(flat[k + 2]);
      entry[last] = flat[k + 3];
      out.push_back(std::move(entry));
    }
    return out;
  };
  Json events = nullptr;
  // Events are flattened to pairs, so cells 0 and 1 are the first marker's type and time, 2 and 3
  // the second's. A null cell gives null, which is kept apart from an empty list.
  if (const Json& flat = cell("events"); !flat.is_null()) {
    events = Json::array();
    for (std::size_t k = 0; k < flat.size(); k += 2) events.push_back({{"type", text(flat[k])}, {"timestamp", flat[k + 1]}});
  }
  Json tracks = nullptr;
  if (const Json& labels = cell("audioTracks"); !labels.is_null()) {
    tracks = Json::array();
    for (const Json& label : labels) tracks.push_back(text(label));
  }
  Json out = {{"id", cell("id")}, {"match_id", text(cell("matchId"))}, {"hero_id", cell("heroId")},
              {"event_type", text(cell("eventType"))}, {"file_path", path("fileDir", "fileName")},
              {"duration_s", cell("durationS")}, {"game_mode", text(cell("gameMode"))},
              {"thumbnail_path", path("thumbDir", "thumbName")}, {"events", events}, {"created_at", cell("createdAt")},
              {"file_size_bytes", cell("fileSizeBytes")}, {"impact_score", cell("impactScore")}};
  // A breakdown is an array read by position: factors, base, multiplier, multiplier label,
  // modifiers, total. The key is added only when the cell is not null, to match records without a
  // breakdown.
  if (const Json& b = cell("impactBreakdown"); !b.is_null()) {
    Json breakdown = {{"factors", quads(b[0], "points")}, {"base", b[1]}, {"multiplier", b[2]}};
    if (!b[3].is_null()) breakdown["multiplier_label"] = text(b[3]);
    breakdown["modifiers"] = quads(b[4], "factor");
    breakdown["total"] = b[5];
    out["impact_breakdown"] = std::move(breakdown);
  }
  // Of these six cells only the title is an index into the texts; the others carry their value
  // directly.
  for (const auto& [key, name] : {std::pair{"pinned", "pinned"}, {"title", "title"}, {"width", "width"},
                                  {"height", "height"}, {"fps", "fps"}, {"match_offset_s", "matchOffsetS"}})
    out[key] = std::string_view(key) == "title" ? text(cell(name)) : cell(name);
  out["match_mode"] = text(cell("matchMode"));
  out["audio_tracks"] = tracks;
  return out;
}

TEST_F(ClipCommandTest, TheCompactListHoldsTheClipListInColumns) {
  EXPECT_EQ(call("clip_list_compact").value.at("id"), Json::array());
  // One factor has a detail and the other has none, so both branches of the four-cell decoding are
  // used.
  const std::string breakdown =
      R"({"factors":[{"key":"kill","label":"Kill","detail":"2 × 100","points":200},{"key":"odds","label":"Against the odds","points":25}],)"
      R"("base":225,"multiplier":1.25,"multiplier_label":"Clutch","modifiers":[{"key":"lowhp","label":"Low health","detail":"25% HP","factor":1.1125}],"total":281})";
  // The newest row fills the optional columns, so each kind of cell has a real value to carry.
  seed({{"created_at", 300}, {"match_id", "41"}, {"hero_id", 7}, {"event_type", "kill"},
        {"file_path", "/videos/clips/clip_1.mp4"}, {"thumbnail_path", "/videos/clips/thumbs/clip_1.jpg"},
        {"duration_s", 12.5}, {"game_mode", "Normal"}, {"match_mode", "Ranked"}, {"file_size_bytes", 2000000},
        {"impact_score", 281}, {"impact_breakdown", breakdown}, {"pinned", 1}, {"title", "Ace «»"},
        {"width", 1920}, {"height", 1080}, {"fps", 59.94}, {"match_offset_s", 40.0},
        {"events", R"([{"type":"kill","timestamp":2.5},{"type":"kill","timestamp":5}])"},
        {"audio_tracks", R"(["Mix","Game"])"}});
  // Events that do not parse must not fail the list; the loop below requires both lists to treat
  // them alike.
  seed({{"created_at", 200}, {"match_id", "41"}, {"event_type", "assist"}, {"file_path", "/videos/clips/clip_2.mp4"},
        {"game_mode", "Normal"}, {"events", "not json"}, {"audio_tracks", R"(["Mix"])"}});
  // A path without a folder and a breakdown object with none of its fields are the edge cases for
  // splitting paths and flattening breakdowns.
  seed({{"created_at", 100}, {"event_type", "manual"}, {"file_path", "bare.mp4"}, {"impact_breakdown", "{}"}});

  CommandAnswer records = call("clip_list");
  CommandAnswer columns = call("clip_list_compact");
  ASSERT_TRUE(records.ok && columns.ok) << records.value << columns.value;
  ASSERT_EQ(columns.value.at("id").size(), records.value.size());
  // Both lists come in the same order, so index i names the same clip in each. The plain record is
  // the expected value, which keeps this test free of a second copy of the reading rules.
  for (std::size_t i = 0; i < records.value.size(); ++i) {
    Json expected = records.value[i];
    expected.erase("timestamp");
    EXPECT_EQ(record_from_columns(columns.value, i), expected) << i;
  }
  const Json& texts = columns.value.at("texts");
  // These texts recur on purpose: "kill" is the first clip's event type, the type of both its
  // markers and the key of a factor, and "/videos/clips/" is the folder of two clips. A second
  // copy in texts would mean some column bypasses the sharing.
  for (const char* shared : {"41", "Normal", "/videos/clips/", "Mix", "kill"})
    EXPECT_EQ(std::count(texts.begin(), texts.end(), Json(shared)), 1) << shared;

  // A row the list cannot read fails both alike.
  ASSERT_TRUE(store_->exec("INSERT INTO clips (timestamp, file_path, created_at, hero_id) VALUES (1, 'x', 1, 2.5)"));
  EXPECT_EQ(call("clip_list_compact"), call("clip_list"));
}

// Titles written by anything but a rename (an older version, another
// program) are bounded where the library is read, in every list of it.
TEST_F(ClipCommandTest, StoredTitlesOfAnyLengthAreReadAsARenameWouldLeaveThem) {
  // Each case pairs a stored title with the one both lists must give. A title of nothing but
  // invisible characters and blanks reads as null, and one that already fits comes back unchanged.
  const struct {
    std::optional<std::string> stored;
    std::optional<std::string> read;
  } cases[] = {
      {std::string(1024 * 1024, 'x'), std::string(80, 'x')},
      {"  -- \u200B" + std::string(200, 'y'), std::string(80, 'y')},
      {"\u202E\u200D  ", std::nullopt},
      {"Ace \xC2\xAB\xC2\xBB", "Ace \xC2\xAB\xC2\xBB"},
      {std::nullopt, std::nullopt},
  };
  std::vector<std::int64_t> ids;
  // created_at falls by one per case, so the newest-first lists return the clips in the order of
  // the cases and index i fits all three.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    ids.push_back(seed({{"created_at", 1000 - static_cast<int>(i)},
                        {"title", cases[i].stored ? Json(*cases[i].stored) : Json(nullptr)}}));
  CommandAnswer records = call("clip_list");
  CommandAnswer columns = call("clip_list_compact");
  ASSERT_TRUE(records.ok && columns.ok) << records.value << columns.value;
  // The first stored title alone is a mebibyte, so this bound on both answers together fails if
  // the full text leaks out anywhere, not just through the title field.
  EXPECT_LT(records.text.size() + columns.text.size(), 20'000u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Json expected = cases[i].read ? Json(*cases[i].read) : Json(nullptr);
    EXPECT_EQ(records.value[i].at("title"), expected);
    EXPECT_EQ(record_from_columns(columns.value, i).at("title"), expected);
  }
}

TEST_F(ClipCommandTest, TheCompactListComesInPartsThatJoinUpToTheWholeList) {
  // Two clips of one moment: the later id comes first, and a part that ends
  // on one of them starts the next exactly after it.
  std::vector<std::int64_t> seeded;
  // The times fall except for the pair at 400, where the id has to break the tie: seeded[2] comes
  // before seeded[1].
  for (std::int64_t created : {500, 400, 400, 300, 200}) seeded.push_back(seed({{"created_at", created}}));
  CommandAnswer whole = call("clip_list_compact");
  ASSERT_TRUE(whole.ok) << whole.value;
  EXPECT_EQ(whole.value.at("total"), 5);
  const std::vector<std::int64_t> order = whole.value.at("id").get<std::vector<std::int64_t>>();
  EXPECT_EQ(order, (std::vector<std::int64_t>{seeded[0], seeded[2], seeded[1], seeded[3], seeded[4]}));

  std::vector<std::int64_t> joined;
  Json args = {{"limit", 2}};
  // With limit 2 the parts hold seeded 0 and 2, then 1 and 3, then 4 alone. The short third part
  // ends the loop. Five rounds are an upper bound, so a start that fails to advance cannot loop
  // for ever.
  for (int part = 0; part < 5; ++part) {
    CommandAnswer answer = call("clip_list_compact", args);
    ASSERT_TRUE(answer.ok) << answer.value;
    // The total counts the whole list, not the part or what is left after the starting point.
    EXPECT_EQ(answer.value.at("total"), 5);
    const Json& ids = answer.value.at("id");
    for (const Json& id : ids) joined.push_back(id.get<std::int64_t>());
    if (ids.size() < 2) break;
    // The next part starts from the time and id of the last row together. The first part ends on
    // seeded[2] at 400; by time alone, the next would either repeat that clip or skip seeded[1],
    // which shares its time.
    args = {{"limit", 2}, {"afterCreatedAt", answer.value.at("createdAt").back()}, {"afterId", ids.back()}};
  }
  EXPECT_EQ(joined, order);

  EXPECT_FALSE(call("clip_list_compact", {{"afterId", seeded[0]}}).ok) << "a start needs its time too";
  EXPECT_FALSE(call("clip_list_compact", {{"limit", -1}}).ok);
}

TEST_F(ClipCommandTest, MatchEventsKeepTheirKeysAndOutliveTheClip) {
  // The kill is inserted before the death but has the later offset, so the expected order, 1000
  // then 2000, cannot come from insertion order. The event of match 42 must stay out.
  ASSERT_TRUE(store_->exec("INSERT INTO match_events (match_id, kind, slot, clock, offset_ms, created_at) VALUES "
                           "('41', 'kill', 3, 12.5, 2000, 1), ('41', 'death', NULL, NULL, 1000, 1), "
                           "('42', 'assist', 1, 1.0, 5, 1)"));
  const auto clip = seed({{"match_id", "41"}});

  const Json expected = Json::parse(R"([{"kind":"death","slot":null,"clock":null,"offset_ms":1000},
                                        {"kind":"kill","slot":3,"clock":12.5,"offset_ms":2000}])");
  CommandAnswer events = call("clip_match_events", {{"matchId", "41"}});
  EXPECT_EQ(events, (CommandAnswer{true, expected}));
  EXPECT_EQ(events.text, expected.dump()) << "keys in order";

  EXPECT_EQ(call("clip_delete", {{"id", clip}}), (CommandAnswer{true, nullptr}));
  EXPECT_FALSE(row_exists(clip));
  // Match events belong to the match and not to the clip, so deleting the match's only clip leaves
  // the answer as it was.
  EXPECT_EQ(call("clip_match_events", {{"matchId", "41"}}), (CommandAnswer{true, expected}));
  // "4" is the beginning of both stored match ids, so an empty answer shows the id is compared
  // whole.
  EXPECT_EQ(call("clip_match_events", {{"matchId", "4"}}), (CommandAnswer{true, Json::array()}));
  EXPECT_FALSE(call("clip_match_events", {{"matchId", 41}}).ok);
  // Deleting an id without a row counts as success, so repeating a delete is harmless to the
  // caller.
  EXPECT_EQ(call("clip_delete", {{"id", 9999}}), (CommandAnswer{true, nullptr}));
}

// A row's paths are the store's text, not a promise: only plain files of the
// clip's own go, whatever else the path names by now.
TEST_F(ClipCommandTest, DeletionRemovesTheClipsRegularFilesOnly) {
  const fs::path clips = capture_dir() / "clips";
  write_file(clips / "a.mp4", "video");
  write_file(clips / "thumbs" / "a.jpg", "jpeg");
  const auto id = seed({{"file_path", (clips / "a.mp4").string()},
                        {"thumbnail_path", (clips / "thumbs" / "a.jpg").string()}});
  // Track files carry the clip's id in their name, so they can be written only after the row
  // exists.
  write_file(clips / "tracks" / fmt::format("clip_{}_t1.m4a", id), "track");
  // For id 1 this makes clip_10_t1.m4a beside clip_1_t1.m4a. Matching on "clip_1" without the
  // underscore after it would take the other clip's track as well.
  write_file(clips / "tracks" / fmt::format("clip_{}0_t1.m4a", id), "another clip's track");

  write_file(root_ / "elsewhere" / "precious.txt", "keep");
  // The row's video is a link to a file outside the capture folder and its thumbnail a directory,
  // so neither path names a regular file.
  fs::create_symlink(root_ / "elsewhere" / "precious.txt", clips / "link.mp4");
  fs::create_directories(clips / "folder.mp4");
  const auto odd = seed({{"file_path", (clips / "link.mp4").string()},
                         {"thumbnail_path", (clips / "folder.mp4").string()}});

  EXPECT_EQ(call("clip_delete", {{"id", id}}), (CommandAnswer{true, nullptr}));
  EXPECT_EQ(call("clip_delete", {{"id", odd}}), (CommandAnswer{true, nullptr}));
  EXPECT_FALSE(fs::exists(clips / "a.mp4"));
  EXPECT_FALSE(fs::exists(clips / "thumbs" / "a.jpg"));
  EXPECT_FALSE(fs::exists(clips / "tracks" / fmt::format("clip_{}_t1.m4a", id)));
  EXPECT_TRUE(fs::exists(clips / "tracks" / fmt::format("clip_{}0_t1.m4a", id)));
  // is_symlink looks at the link itself, so this shows the link was left in place; the next check
  // shows its target was not written through or removed.
  EXPECT_TRUE(fs::is_symlink(clips / "link.mp4"));
  EXPECT_EQ(read_file(root_ / "elsewhere" / "precious.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(clips / "folder.mp4"));
  // The row goes even though neither of its paths could be removed.
  EXPECT_FALSE(row_exists(odd));
}

TEST(ClipTitle, TrimsUnicodeWhiteSpaceAndKeepsEightyCharacters) {
  // Eighty of these are 240 bytes and must survive whole, which shows the limit counts characters
  // and not bytes.
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  std::string euros;
  for (int i = 0; i < 80; ++i) euros += euro;
  // Trimming comes before cutting. In the fourth case the no-break space and ideographic space go
  // first, leaving 79 letters, a space and "b"; the cut at 80 then drops the "b", and the space
  // now at the end stays. Control and invisible characters are removed inside the text as well,
  // and leading dashes go with the blanks. Whatever ends up empty becomes no title.
  struct Case {
    std::optional<std::string> title;
    std::optional<std::string> stored;
  } cases[] = {
      {std::string(100, 'x'), std::string(80, 'x')},
      {euros, euros},
      {euros + euro, euros},
      {"\xC2\xA0  " + std::string(79, 'a') + " b\xE3\x80\x80", std::string(79, 'a') + " "},
      {"  Big fight \t", "Big fight"},
      {" \xE2\x80\xAF\n", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      // The rule every user-given name follows.
      {std::string("Big") + '\0' + "\u202Efight", "Bigfight"},
      {"-- \u200BBig fight", "Big fight"},
      {"\u202E\u200D", std::nullopt},
      {std::string(1'000'000, 'x'), std::string(80, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(clip_title_normalise(c.title), c.stored) << c.title.value_or("(none)");
}

TEST_F(ClipCommandTest, RenameAndPinWriteTheirColumn) {
  const auto id = seed({});
  EXPECT_EQ(call("clip_rename", {{"id", id}, {"title", "  " + std::string(100, 'x')}}), (CommandAnswer{true, nullptr}));
  // Eighty letters and no blanks: the two leading spaces are trimmed before the length is limited.
  EXPECT_EQ(column(id, "title"), store::Value(std::string(80, 'x')));
  // A title of blanks is stored as NULL, not as an empty string, so it reads the same as a clip
  // never named.
  EXPECT_EQ(call("clip_rename", {{"id", id}, {"title", "   "}}), (CommandAnswer{true, nullptr}));
  EXPECT_TRUE(column(id, "title").is_null());
  // Sets a title again, so that the null rename after it has something to clear.
  ASSERT_TRUE(call("clip_rename", {{"id", id}, {"title", "x"}}).ok);
  EXPECT_EQ(call("clip_rename", {{"id", id}, {"title", nullptr}}), (CommandAnswer{true, nullptr}));
  EXPECT_TRUE(column(id, "title").is_null());
  EXPECT_FALSE(call("clip_rename", {{"id", id}, {"title", 5}}).ok);

  EXPECT_EQ(call("clip_set_pinned", {{"id", id}, {"pinned", true}}), (CommandAnswer{true, nullptr}));
  EXPECT_EQ(column(id, "pinned"), store::Value(1));
  EXPECT_EQ(call("clip_set_pinned", {{"id", id}, {"pinned", false}}), (CommandAnswer{true, nullptr}));
  EXPECT_EQ(column(id, "pinned"), store::Value(0));
  // The flag must be a JSON boolean. 1 is refused, although the column itself holds 0 or 1.
  EXPECT_FALSE(call("clip_set_pinned", {{"id", id}, {"pinned", 1}}).ok);
  // Renaming or pinning an id without a row succeeds and changes nothing, as deletion does.
  EXPECT_EQ(call("clip_rename", {{"id", 9999}, {"title", "nobody"}}), (CommandAnswer{true, nullptr}));
  EXPECT_EQ(call("clip_set_pinned", {{"id", 9999}, {"pinned", true}}), (CommandAnswer{true, nullptr}));
}

TEST_F(ClipCommandTest, BulkDeleteCountsEveryIdThatWentThrough) {
  const auto first = seed({}), held = seed({}), last = seed({});
  // The trigger aborts the delete of one row, which gives a real database error in the middle of
  // the batch while the rows around it stay deletable.
  ASSERT_TRUE(store_->exec(fmt::format("CREATE TRIGGER hold BEFORE DELETE ON clips WHEN old.id = {} "
                                       "BEGIN SELECT RAISE(ABORT, 'clip is held'); END",
                                       held)));
  EXPECT_EQ(call("clip_delete_bulk", {{"ids", Json::array()}}), (CommandAnswer{true, 0}));
  // Of five ids only held fails. The second mention of first and the unknown 9999 count too, since
  // deleting a row that is not there succeeds, so the answer is 4 although two rows went.
  EXPECT_EQ(call("clip_delete_bulk", {{"ids", {first, held, last, first, 9999}}}), (CommandAnswer{true, 4}));
  EXPECT_FALSE(row_exists(first));
  EXPECT_TRUE(row_exists(held));
  // last comes after the failing id in the list, so its absence shows the batch carried on past
  // the error.
  EXPECT_FALSE(row_exists(last));
  const auto warnings = log_.matching(log::Level::Warn, "bulk delete");
  // Each failed id is logged, not returned: the caller sees just the lower count, and the reason
  // from SQLite is in the warning.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with(fmt::format("bulk delete: clip {} failed: ", held))) << warnings[0];
  EXPECT_NE(warnings[0].find("clip is held"), std::string::npos) << warnings[0];
  EXPECT_FALSE(call("clip_delete_bulk", {{"ids", {1.5}}}).ok);
  EXPECT_FALSE(call("clip_delete_bulk", {{"ids", "1"}}).ok);
}

// A call names at most 10,000 clips; past that nothing is touched, and the
// text says the limit.
TEST_F(ClipCommandTest, BulkDeleteTakesAtMostTenThousandIdsPerCall) {
  const auto kept = seed({});
  // Json(count, kept) makes an array of count copies of one existing id, so a single delete let
  // through would remove the row checked below. 10,001 is the first count past the limit.
  for (std::size_t count : {10'001u, 1'000'000u})
    EXPECT_EQ(call("clip_delete_bulk", {{"ids", Json(count, kept)}}),
              (CommandAnswer{false, fmt::format("invalid args `ids` for command `clip_delete_bulk`: at most 10000 ids "
                                                "per call, {} given",
                                                count)}));
  EXPECT_TRUE(row_exists(kept));
}

TEST(ClipFactsFromMarkers, CountsWhatTheEventsStillTell) {
  // Marker types are matched by exact spelling: "Kill" and "odd" add to no count, so kills is 2
  // and not 3.
  const std::vector<ClipEventMarker> markers = {{"kill", 1.0},  {"assist", 2.0}, {"death", 3.0}, {"parry", 4.0},
                                                {"ult", 5.0},   {"burst", 6.0},  {"rejuv", 7.0}, {"kill", 8.0},
                                                {"rejuv", 9.0}, {"Kill", 10.0},  {"odd", 11.0}};
  // The hero id is wider than 32 bits and only its low 32 bits are kept, so 0x100000007 becomes 7.
  const ClipFacts facts = clip_facts_from_markers(markers, 0x1'0000'0007LL);
  EXPECT_EQ(facts.kills, 2);
  EXPECT_EQ(facts.assists, 1);
  EXPECT_EQ(facts.deaths, 1);
  EXPECT_EQ(facts.parries, 1);
  EXPECT_EQ(facts.ult_casts, 1);
  EXPECT_EQ(facts.damage_bursts, 1);
  EXPECT_EQ(facts.hero_id, 7u);
  // Markers do not say how many players were near, so each of the two rejuv markers becomes an
  // entry with both counts at zero. Their presence also sets the midboss flag.
  EXPECT_EQ(facts.rejuv_secures, (std::vector<NearbyCount>{{0, 0}, {0, 0}}));
  EXPECT_TRUE(facts.midboss_fight);
  // Kills, assists and parries give their times: 1, 2, 4 and 8. The death, ult, burst and rejuv
  // markers are counted or flagged but add no time here.
  EXPECT_EQ(facts.event_times, (std::vector<double>{1.0, 2.0, 4.0, 8.0}));

  const ClipFacts capitals = clip_facts_from_markers({{"Kill", 1.0}}, std::nullopt);
  EXPECT_EQ(capitals, ClipFacts{});
}

TEST_F(ClipCommandTest, RescoreScoresOnlyClipsStillUnscored) {
  // A list that is not empty but holds no known type still gets a score, of 0, and counts as
  // rescored.
  const auto capitals = seed({{"created_at", 10}, {"events", R"([{"type":"Kill","timestamp":1}])"}});
  const auto rejuvs = seed({{"created_at", 20}, {"hero_id", 7},
                            {"events", R"([{"type":"rejuv","timestamp":1},{"type":"rejuv","timestamp":2}])"}});
  const auto empty = seed({{"created_at", 30}, {"events", "[]"}});
  const auto blank = seed({{"created_at", 40}, {"events", "[ ]"}});
  const auto broken = seed({{"created_at", 45}, {"events", "not json"}});
  // Scored by another writer while the rescore runs: just after the newest
  // candidate got its score.
  const auto raced = seed({{"created_at", 5}, {"events", R"([{"type":"kill","timestamp":1}])"}});
  const auto newest = seed({{"created_at", 50}, {"events", R"([{"type":"kill","timestamp":1}])"}});
  // Works only because the rescore goes from newest to oldest: newest (time 50) is written first,
  // and the trigger then scores raced (time 5) before its turn comes.
  ASSERT_TRUE(store_->exec(fmt::format("CREATE TRIGGER race AFTER UPDATE OF impact_score ON clips WHEN new.id = {} "
                                       "BEGIN UPDATE clips SET impact_score = 77 WHERE id = {}; END",
                                       newest, raced)));

  // The three are capitals, rejuvs and newest. Empty and unreadable events give nothing to score,
  // and raced already has a score when its turn comes.
  EXPECT_EQ(call("clip_rescore"), (CommandAnswer{true, 3}));
  EXPECT_EQ(column(capitals, "impact_score"), store::Value(0));
  EXPECT_EQ(column(raced, "impact_score"), store::Value(77));
  // 77 with no breakdown shows the rescore left the other writer's row alone. Had it scored the
  // clip before the trigger ran, the score would still read 77 but a breakdown would be there.
  EXPECT_TRUE(column(raced, "impact_breakdown").is_null());
  for (auto id : {empty, blank, broken}) EXPECT_TRUE(column(id, "impact_score").is_null()) << id;
  const store::Value breakdown = column(rejuvs, "impact_breakdown");
  ASSERT_TRUE(breakdown.text());
  EXPECT_NE(breakdown.text()->find(R"("key":"midboss")"), std::string::npos) << *breakdown.text();
  EXPECT_NE(breakdown.text()->find(R"("key":"rejuv")"), std::string::npos) << *breakdown.text();
  // value_or(0) makes a missing score fail the comparison as well as a zero one.
  EXPECT_TRUE(column(rejuvs, "impact_score").integer().value_or(0) > 0);

  // Nothing is left to do: the 0 given to capitals counts as a score, and the clips with empty or
  // broken events are passed over again without being counted.
  EXPECT_EQ(call("clip_rescore"), (CommandAnswer{true, 0}));
}

TEST_F(ClipCommandTest, BackfillWithNothingToFillAnswersNought) {
  EXPECT_EQ(call("clip_backfill_meta"), (CommandAnswer{true, 0}));
  // A clip whose video is gone cannot be measured. It is neither counted nor an error, so one
  // missing file does not fail the command.
  seed({{"file_path", (root_ / "gone.mp4").string()}});
  EXPECT_EQ(call("clip_backfill_meta"), (CommandAnswer{true, 0}));
}

class EditorProjectTest : public ClipCommandTest {
 protected:
  // Reads the saved text straight from the settings, past the load command, so a test can tell
  // what was stored from what loading filters out.
  std::optional<std::string> stored() { return capture_setting_get(*store_, kEditorProjectKey); }
};

TEST_F(EditorProjectTest, SavedAsNormalisedAndLoadedWithoutDeletedClips) {
  EXPECT_EQ(call("editor_project_load"), (CommandAnswer{true, nullptr}));
  EXPECT_EQ(call("editor_project_save", {{"project", Json::object()}}), (CommandAnswer{true, nullptr}));
  // An empty project is given its clips list on saving, so what is stored already has the normal
  // form.
  EXPECT_EQ(stored(), R"({"clips":[]})");
  EXPECT_EQ(call("editor_project_load"), (CommandAnswer{true, Json::parse(R"({"clips":[]})")}));

  // Loading drops entries whose clip has no row, so the ids used in the project must exist first.
  seed({{"id", 7}});
  seed({{"id", 9}});
  // The input mixes the forms that saving evens out. The pair [3,4] becomes a start and end in
  // floating point, clip 7's second entry gains an empty segment list, and the track gets gain 1.0
  // and muted false. Unknown keys, extra and other, are dropped. A segment that ends before it
  // starts is kept as given.
  const Json project = Json::parse(R"({"clips":[{"clipId":7,"segments":[[3,4]]},
      {"clipId":9,"segments":[{"start":3,"end":1.5,"extra":true}]},{"clipId":7}],
      "mixer":{"tracks":[{"label":"Mic"}]},"other":1})");
  ASSERT_EQ(call("editor_project_save", {{"project", project}}), (CommandAnswer{true, nullptr}));
  const std::string text = R"({"clips":[{"clipId":7,"segments":[{"start":3.0,"end":4.0}]},)"
                           R"({"clipId":9,"segments":[{"start":3.0,"end":1.5}]},{"clipId":7,"segments":[]}],)"
                           R"("mixer":{"tracks":[{"label":"Mic","gain":1.0,"muted":false}]}})";
  EXPECT_EQ(stored(), text);

  // Clip 7 appears twice in the project, and both entries must be gone from the next load while
  // clip 9 and the mixer stay.
  ASSERT_EQ(call("clip_delete", {{"id", 7}}), (CommandAnswer{true, nullptr}));
  CommandAnswer loaded = call("editor_project_load");
  ASSERT_TRUE(loaded.ok) << loaded.value;
  EXPECT_EQ(loaded.text, R"({"clips":[{"clipId":9,"segments":[{"start":3.0,"end":1.5}]}],)"
                                 R"("mixer":{"tracks":[{"label":"Mic","gain":1.0,"muted":false}]}})");
  // 3.0 must not shrink to the integer 3 on its way through the store and back.
  EXPECT_TRUE(loaded.value["clips"][0]["segments"][0]["start"].is_number_float());
  // Loading filters only its answer; the stored text still names the deleted clip.
  EXPECT_EQ(stored(), text);
}

TEST_F(EditorProjectTest, RefusalsStoreNothingAndABrokenTextSaysWhere) {
  // A clip id must be an integer: a string of digits and a fraction are both refused, with a
  // message that names the type error.
  for (const Json& id : {Json("7"), Json(7.5)}) {
    const Json project = {{"clips", Json::array({Json{{"clipId", id}}})}};
    CommandAnswer refused = call("editor_project_save", {{"project", project}});
    EXPECT_FALSE(refused.ok) << id;
    EXPECT_NE(refused.value.get<std::string>().find("invalid type"), std::string::npos) << refused.value;
  }
  // Refusal comes before anything is written, so the setting does not exist even after two
  // attempts.
  EXPECT_EQ(stored(), std::nullopt);

  // The cut-off text is put in through the settings directly, since saving a project would not
  // produce it.
  ASSERT_TRUE(capture_setting_put(*store_, kEditorProjectKey, R"({"clips":[{"clipId":9)"));
  CommandAnswer broken = call("editor_project_load");
  EXPECT_FALSE(broken.ok);
  // Only the line is pinned down; the column depends on where the parser gives up.
  EXPECT_NE(broken.value.get<std::string>().find(" at line 1 column "), std::string::npos) << broken.value;
  // A failed load leaves the broken text in place instead of clearing it or replacing it with an
  // empty project.
  EXPECT_EQ(stored(), R"({"clips":[{"clipId":9)");
}

}  // namespace
}  // namespace qm::capture::testing

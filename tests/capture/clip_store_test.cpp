// clips.db on a real file: its schema and added columns, the recovery of a
// damaged file, and the files that must never be moved.
#include <fcntl.h>

#include <algorithm>
#include <optional>

#include "capture/store/clip_schema.h"
#include "clip_store_fixture.h"
#include "util/time.h"

namespace qm::capture::testing {
namespace {

// Collects the first column of each row, in the order the query gives. The text is dereferenced
// unchecked, so the query must succeed and select a text column first.
std::vector<std::string> names(ClipStore& store, std::string_view sql) {
  std::vector<std::string> out;
  auto rows = store.query(sql);
  for (const store::Row& row : rows.value()) out.push_back(*row[0].text());
  return out;
}

// Rows read like "table clips", sorted by type and then name, so the result compares directly with
// kSchema. The filter drops SQLite's own objects, such as the sqlite_sequence table that
// AUTOINCREMENT brings.
std::vector<std::string> schema_objects(ClipStore& store) {
  return names(store,
               "SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name");
}

// cid is a column's position in the table. ALTER TABLE appends new columns at the end, so
// comparing in this order also checks the order in which they were added.
std::vector<std::string> clip_columns(ClipStore& store) {
  return names(store, "SELECT name FROM pragma_table_info('clips') ORDER BY cid");
}

// The folder must exist, or the iterator throws. Directory order is unspecified, so the paths are
// sorted: the bare copy comes first, then the same name with "-shm", then with "-wal".
std::vector<fs::path> quarantined(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with("clips.db.corrupt-")) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Kept in the order schema_objects returns: indexes before tables, each group by name. A new
// object must be inserted at its sorted place.
const std::vector<std::string> kSchema = {
    "index idx_clips_created_at", "index idx_clips_match_id", "index idx_match_events_match",
    "table capture_settings",     "table clips",              "table match_events"};

// The first eleven, id to created_at, are what the old table in the upgrade test already has. The
// rest are added to it later, so a new column belongs at the end.
const std::vector<std::string> kClipColumns = {
    "id",         "match_id",        "hero_id",      "event_type",       "timestamp", "file_path",
    "duration_s", "game_mode",       "thumbnail_path", "events",         "created_at", "file_size_bytes",
    "impact_score", "impact_breakdown", "pinned",    "title",            "width",     "height",
    "fps",        "match_offset_s",  "match_mode",   "audio_tracks"};

TEST_F(ClipStoreTest, FirstStartCreatesTheFolderAndTheWholeSchemaSilently) {
  ASSERT_FALSE(fs::exists(data_dir()));
  auto store = clip_store_open();
  EXPECT_EQ(store->backing(), ClipStore::Backing::File);
  EXPECT_TRUE(fs::is_regular_file(db_path()));
  EXPECT_EQ(schema_objects(*store), kSchema);
  EXPECT_EQ(clip_columns(*store), kClipColumns);
  // The WAL mode is kept in the database file, but synchronous and busy_timeout belong to a
  // connection, so they have to be read through the store itself.
  EXPECT_EQ(*store->query("PRAGMA journal_mode").value()[0][0].text(), "wal");
  EXPECT_EQ(store->query("PRAGMA synchronous").value()[0][0].integer(), 1);  // NORMAL
  EXPECT_EQ(store->query("PRAGMA busy_timeout").value()[0][0].integer(), 5000);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(events().empty()) << messages().front();
}

TEST_F(ClipStoreTest, AnOldClipsTableGainsTheLaterColumnsInOrderAndReopeningChangesNothing) {
  {
    // The comma expression makes the folder before the path is handed to open, since SQLite does
    // not create missing folders. The enclosing block closes this connection before the store
    // opens the file.
    auto db = store::Connection::open((fs::create_directories(clips_dir()), db_path())).value();
    ASSERT_TRUE(db.exec_batch(
        "CREATE TABLE clips (id INTEGER PRIMARY KEY AUTOINCREMENT, match_id TEXT, hero_id INTEGER,"
        " event_type TEXT NOT NULL DEFAULT 'manual', timestamp INTEGER NOT NULL, file_path TEXT NOT NULL,"
        " duration_s REAL, game_mode TEXT, thumbnail_path TEXT, events TEXT, created_at INTEGER NOT NULL);"
        "INSERT INTO clips (match_id, timestamp, file_path, created_at) VALUES ('41', 5, '/c/41.mp4', 5);"));
  }
  // Round 0 does the upgrade and records the resulting SQL. Rounds 1 and 2 must find the same
  // text, which would differ if a column were added again or a table rebuilt differently.
  std::string schema_before;
  for (int round = 0; round < 3; ++round) {
    auto store = clip_store_open();
    EXPECT_EQ(store->backing(), ClipStore::Backing::File);
    EXPECT_EQ(clip_columns(*store), kClipColumns);
    EXPECT_EQ(schema_objects(*store), kSchema);
    // The row written before the upgrade must read as unpinned. typeof tells a real integer 0 from
    // a NULL or a text default, while title has no default and stays NULL.
    auto old_row = store->query("SELECT pinned, typeof(pinned), title FROM clips").value();
    ASSERT_EQ(old_row.size(), 1u);
    EXPECT_EQ(old_row[0][0].integer(), 0);
    EXPECT_EQ(*old_row[0][1].text(), "integer");
    EXPECT_TRUE(old_row[0][2].is_null());
    std::string schema = names(*store, "SELECT group_concat(sql, ';') FROM sqlite_master").front();
    if (round == 0) schema_before = schema;
    EXPECT_EQ(schema, schema_before);  // the second and third opens alter nothing
  }
  EXPECT_TRUE(events().empty());
}

// Another process reading the damaged file keeps SQLite from deleting its
// journals when our failed connection closes, as a crash would; they must
// travel with the quarantined copy instead of staying beside the fresh file.
TEST_F(ClipStoreTest, ADamagedFileIsQuarantinedWithItsJournalsAndRebuilt) {
  // Without SQLite's header at the start, the file is rejected as soon as it is read.
  const std::string garbage(8192, 'x');
  const std::string wal(4000, 'w');
  write_file(db_path(), garbage);
  // += extends the file name without a separator, giving clips.db-wal; the / operator would make a
  // child path instead.
  write_file(fs::path(db_path()) += "-wal", wal);
  write_file(fs::path(db_path()) += "-shm", std::string(32768, '\0'));

  // Taken on both sides of the open, so that the time stamp in the quarantine name can be bounded
  // without knowing it exactly.
  std::uint64_t before = unix_ms_now();
  std::shared_ptr<ClipStore> store;
  {
    LockHolder reader([path = db_path()] {
      // SQLite's shared-lock range of the unix VFS.
      int fd = ::open(path.c_str(), O_RDONLY);
      // A POSIX record lock goes away when its process closes any descriptor of the file, so fd
      // stays open until the child exits. F_SETLK does not wait: if the range is taken, the holder
      // reports failure.
      struct flock lock = {};
      lock.l_type = F_RDLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = 0x40000000 + 2;
      lock.l_len = 510;
      return fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0;
    });
    ASSERT_TRUE(reader.holding());
    // Must run inside this block: the reader's destructor ends the child and with it the lock.
    store = clip_store_open();
  }
  std::uint64_t after = unix_ms_now();

  EXPECT_EQ(store->backing(), ClipStore::Backing::Recreated);
  EXPECT_EQ(schema_objects(*store), kSchema);
  // A write shows that the rebuilt file is usable, beyond having the right tables.
  EXPECT_TRUE(store->exec("INSERT INTO capture_settings (key, value) VALUES ('k', 'v')"));

  auto moved = quarantined(clips_dir());
  ASSERT_EQ(moved.size(), 3u);  // the file, its -shm and its -wal
  // moved[0] is the bare copy, so only digits follow the prefix. For a side file, stoull would
  // stop at the dash and hide a wrong sort order.
  std::uint64_t stamp = std::stoull(moved[0].filename().string().substr(std::string("clips.db.corrupt-").size()));
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after);
  EXPECT_EQ(read_file(moved[0]), garbage);
  // Both side files must carry the same stamp as the database, because SQLite finds a journal by
  // the database's name plus its suffix.
  EXPECT_EQ(moved[1], fs::path(moved[0]) += "-shm");
  EXPECT_EQ(moved[2], fs::path(moved[0]) += "-wal");
  EXPECT_EQ(read_file(moved[2]), wal);

  // An assertion that stops the test, since the lines below index events()[0].
  ASSERT_EQ(messages(), std::vector<std::string>{"clips.db could not be opened; quarantining it and rebuilding the index"});
  EXPECT_EQ(events()[0].level, log::Level::Error);
  EXPECT_EQ(events()[0].target, "quillmarsh_rarivuzaz_lib::capture::store");
  EXPECT_EQ(events()[0].field("path"), db_path().string());
  EXPECT_EQ(events()[0].field("error"), "file is not a database");
}

// A file held by another program is healthy: it is left where it is, and this
// run indexes its clips in memory.
TEST_F(ClipStoreTest, ABusyFileIsNotMovedAndTheRunGoesOnInMemory) {
  {
    fs::create_directories(clips_dir());
    auto db = store::Connection::open(db_path()).value();
    // In rollback-journal mode an exclusive transaction shuts out readers too; in WAL mode they
    // could still read. The table also lacks most columns, so any upgrade of this file would
    // change its bytes.
    ASSERT_TRUE(db.exec_batch("PRAGMA journal_mode=DELETE; CREATE TABLE clips (id INTEGER PRIMARY KEY, keep TEXT);"
                              "INSERT INTO clips (keep) VALUES ('mine');"));
  }
  // Read after the setup connection has closed, so nothing of it is still to be written.
  const std::string bytes = read_file(db_path());
  std::shared_ptr<ClipStore> store;
  {
    // The child opens its own connection, because a SQLite connection must not be carried across
    // fork.
    LockHolder writer([path = db_path()] {
      static std::optional<store::Connection> held;  // open in the child until it exits
      auto db = store::Connection::open(path);
      // The connection moves into the static only once the lock is won. Left as a local, it would
      // close on return and release the lock before the parent's open.
      if (!db || !db->exec("BEGIN EXCLUSIVE")) return false;
      held.emplace(std::move(*db));
      return true;
    });
    ASSERT_TRUE(writer.holding());
    store = clip_store_open();
  }
  EXPECT_EQ(store->backing(), ClipStore::Backing::Memory);
  EXPECT_TRUE(quarantined(clips_dir()).empty());
  // Neither the upgrade nor the switch to WAL may have touched the other program's file.
  EXPECT_EQ(read_file(db_path()), bytes);
  EXPECT_EQ(schema_objects(*store), kSchema);

  ASSERT_EQ(messages(), std::vector<std::string>{
                            "clips.db still unusable; running with an IN-MEMORY clip index (clips will not be indexed "
                            "this session)"});
  EXPECT_EQ(events()[0].field("error"), "database is locked");
}

TEST_F(ClipStoreTest, AFolderThatCannotBeMadeGivesAnIndexInMemoryUntilTheRunEnds) {
  // A plain file where the data folder's parent should be: nothing can be
  // created below it, whoever runs the test.
  fs::remove(root_);
  // The file takes root_'s own name, so the folder has to be removed first, and fs::remove does
  // that only while it is empty.
  write_file(root_, "not a folder");
  auto store = clip_store_open();
  EXPECT_EQ(store->backing(), ClipStore::Backing::Memory);
  EXPECT_EQ(clip_columns(*store), kClipColumns);
  ASSERT_TRUE(store->exec("INSERT INTO clips (match_id, timestamp, file_path, created_at) VALUES ('1', 1, '/a', 1)"));
  EXPECT_EQ(store->query("SELECT COUNT(*) FROM clips").value()[0][0].integer(), 1);
  // An in-memory database cannot use WAL, so SQLite reports "memory" here.
  EXPECT_EQ(*store->query("PRAGMA journal_mode").value()[0][0].text(), "memory");

  // The order matters: a failed folder does not end the start-up, which still tries the file and
  // only then falls back to memory.
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "could not create the clips directory",
                            "clips.db still unusable; running with an IN-MEMORY clip index (clips will not be indexed "
                            "this session)"}));
  EXPECT_EQ(events()[0].field("dir"), clips_dir().string());
  EXPECT_TRUE(events()[0].field("error"));
  EXPECT_EQ(events()[1].field("error"), "unable to open database file");

  // The next start tries the file again and finds nothing of that run.
  fs::remove(root_);
  // The in-memory store is still alive here, so the count of 0 shows that its row does not reach
  // the new file.
  auto next = clip_store_open();
  EXPECT_EQ(next->backing(), ClipStore::Backing::File);
  EXPECT_EQ(next->query("SELECT COUNT(*) FROM clips").value()[0][0].integer(), 0);
}

// Later openers (an export) get a plain connection: a failure is a value,
// and the live file is never moved while the start-up's store uses it.
TEST_F(ClipStoreTest, LaterOpenersAndShortReadersNeverMoveOrCreateAnything) {
  // Run before any file exists: both openers must fail without creating even the data folder.
  EXPECT_FALSE(clip_db_open_short());
  EXPECT_FALSE(clip_store_open_plain());
  EXPECT_FALSE(fs::exists(data_dir()));

  write_file(db_path(), std::string(4096, 'x'));
  auto plain = clip_store_open_plain();
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "file is not a database");
  // SQLite does not read a file's content on opening, so the short reader opens even this garbage
  // and fails at its first query. The plain opener above already fails while opening.
  auto short_db = clip_db_open_short();
  ASSERT_TRUE(short_db);
  EXPECT_FALSE(short_db->query("SELECT value FROM capture_settings"));
  EXPECT_TRUE(quarantined(clips_dir()).empty());
  EXPECT_EQ(read_file(db_path()), std::string(4096, 'x'));
  EXPECT_TRUE(events().empty());

  // Clears the garbage, which the start-up open would otherwise quarantine.
  fs::remove(db_path());
  auto first = clip_store_open();
  auto second = clip_store_open_plain();
  ASSERT_TRUE(second);
  EXPECT_EQ(clip_columns(**second), kClipColumns);
  ASSERT_TRUE((*second)->exec("INSERT INTO capture_settings (key, value) VALUES ('k', 'v')"));
  // The row written through the second connection is visible through the first, so both work on
  // the same file.
  EXPECT_EQ(*first->query("SELECT value FROM capture_settings").value()[0][0].text(), "v");
}

}  // namespace
}  // namespace qm::capture::testing

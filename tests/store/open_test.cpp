/*
 * Checks what opening app.db does in each state of the disk: a missing folder or a good file gives
 * a file store, a damaged file is moved aside and recreated, and an unusable folder leads to a
 * store in memory. The tests prepare the disk, call open() and then compare the backing, the
 * schema, the files left behind and the exact log messages. Closing is covered as well, since it
 * must leave one complete file with no journals beside it.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "store/app_store.h"
#include "store_fixture.h"
#include "util/time.h"

namespace qm::store::testing {
namespace {

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Directory order is unspecified, so the result is sorted. As the main file's name is a prefix of
// its journals' names, it comes first, then "-shm", then "-wal"; the tests index on that order.
std::vector<fs::path> quarantined(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with("app.db.corrupt-")) out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// Leaves out SQLite's own objects, such as automatic indexes. Names alone are compared, so a
// changed column would not show here.
std::vector<std::string> schema_objects(AppStore& store) {
  std::vector<std::string> names;
  auto rows = store.query("SELECT name FROM sqlite_master WHERE type IN ('table', 'index') AND name NOT LIKE 'sqlite_%' ORDER BY name");
  for (const Row& row : rows.value()) names.push_back(*row[0].text());
  return names;
}

// Kept in the order the query returns, tables and indexes mixed. A new table or index needs its
// entry at the sorted place or the comparisons fail.
const std::vector<std::string> kSchema = {
    "c4_games", "events", "idx_events_subject", "idx_events_ts", "idx_igh_account", "idx_match_history_played_at",
    "idx_match_history_status", "idx_match_history_stored_at", "in_game_history", "ingest_backend_ids", "ingest_community_ids", "match_history",
    "settings"};

TEST_F(StoreTest, MissingFolderGetsAFreshDatabaseSilently) {
  ASSERT_FALSE(fs::exists(data_dir()));
  auto store = open();
  EXPECT_EQ(store->backing(), AppStore::Backing::File);
  EXPECT_TRUE(fs::exists(db_path()));
  EXPECT_EQ(schema_objects(*store), kSchema);
  // front() is evaluated just when the check fails, which means the list is not empty.
  EXPECT_TRUE(events().empty()) << messages().front();
  auto mode = store->query("PRAGMA journal_mode");
  EXPECT_EQ(*mode.value()[0][0].text(), "wal");
  // synchronous and busy_timeout belong to the connection and are not stored in the file, so they
  // have to be set on each open; WAL mode is remembered by the file.
  EXPECT_EQ(store->query("PRAGMA synchronous").value()[0][0].integer(), 1);  // NORMAL
  EXPECT_EQ(store->query("PRAGMA busy_timeout").value()[0][0].integer(), 5000);
}

TEST_F(StoreTest, ReopeningKeepsRowsAndChangesNoSchema) {
  {
    // The inner scope releases the store, so the loop below reopens a file that is no longer in
    // use.
    auto store = open();
    ASSERT_TRUE(settings_set(*store, "window_maximized", "1"));
    ASSERT_TRUE(store->exec("INSERT INTO match_history (match_id, data) VALUES (?1, ?2)", {"42", "{}"}));
  }
  // A second round catches a change that the first reopening might itself have made.
  for (int round = 0; round < 2; ++round) {
    auto store = open();
    EXPECT_EQ(store->backing(), AppStore::Backing::File);
    EXPECT_EQ(settings_get(*store, "window_maximized"), "1");
    EXPECT_EQ(store->query("SELECT COUNT(*) FROM match_history").value()[0][0].integer(), 1);
    EXPECT_EQ(schema_objects(*store), kSchema);
  }
  EXPECT_TRUE(events().empty());
}

// The program's last step: a closed store leaves no journal beside app.db,
// keeps what was written, and answers a late caller with an error.
TEST_F(StoreTest, ClosingFoldsTheJournalBackAndRefusesLaterCalls) {
  auto store = open();
  ASSERT_TRUE(settings_set(*store, "window_maximized", "1"));
  // Shows that a journal exists before closing; without this, its absence afterwards would prove
  // nothing.
  ASSERT_TRUE(fs::exists(db_path().string() + "-wal"));
  store->close();
  for (const char* suffix : {"-wal", "-shm", "-journal"}) EXPECT_FALSE(fs::exists(db_path().string() + suffix)) << suffix;
  auto late = store->exec("INSERT INTO settings (key, value) VALUES ('late', '1')");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "no connection");
  EXPECT_EQ(settings_get(*open(), "window_maximized"), "1");
}

TEST_F(StoreTest, GarbageFileIsQuarantinedAndReplaced) {
  // Two pages' worth of bytes without SQLite's file header, so opening it fails with "file is not
  // a database".
  write_file(db_path(), std::string(8192, 'x'));
  std::uint64_t before = unix_ms_now();
  auto store = open();
  std::uint64_t after = unix_ms_now();

  EXPECT_EQ(store->backing(), AppStore::Backing::Recreated);
  ASSERT_TRUE(settings_set(*store, "k", "v"));
  EXPECT_EQ(settings_get(*store, "k"), "v");

  auto moved = quarantined(data_dir());
  ASSERT_EQ(moved.size(), 1u);
  // The rest of the name is the time of the move in Unix milliseconds, so it must lie between the
  // readings taken before and after open().
  std::string stamp = moved[0].filename().string().substr(std::string("app.db.corrupt-").size());
  std::uint64_t ms = std::stoull(stamp);
  EXPECT_GE(ms, before);
  EXPECT_LE(ms, after);
  EXPECT_EQ(read_file(moved[0]), std::string(8192, 'x'));

  // The order matters: the failure is logged first, then the move, then the reset, which is
  // reported once the new file is in place.
  ASSERT_EQ(messages(), (std::vector<std::string>{"app.db could not be opened; quarantining it and starting fresh",
                                                  "quarantined the unreadable app.db",
                                                  "app.db recreated; preferences and match history were reset"}));
  for (const auto& e : events()) {
    EXPECT_EQ(e.level, log::Level::Error);
    EXPECT_EQ(e.target, "quillmarsh_rarivuzaz_lib::store");
  }
  EXPECT_EQ(events()[0].field("path"), db_path().string());
  EXPECT_EQ(events()[0].field("error"), "file is not a database");
  EXPECT_EQ(events()[1].field("moved_to"), moved[0].string());
}

// Another process reading the damaged file keeps SQLite from deleting its
// journals when our failed connection closes; they must travel with the
// quarantined copy instead of staying beside the fresh file.
TEST_F(StoreTest, StaleJournalsMoveWithTheQuarantinedFile) {
  write_file(db_path(), std::string(8192, 'x'));
  const std::string wal(4000, 'w');
  const std::string shm(32768, '\0');
  // += extends the file name of a copy, giving "app.db-wal"; /= would name something inside
  // app.db.
  write_file(fs::path(db_path()) += "-wal", wal);
  write_file(fs::path(db_path()) += "-shm", shm);

  // One pipe tells the parent that the lock is held, the other tells the child that it may leave.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  // A separate process is needed because POSIX record locks do not conflict within one process.
  // The fork comes before open(), so no SQLite connection is carried into the child.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // SQLite's shared-lock range of the unix VFS.
    int fd = ::open(db_path().c_str(), O_RDONLY);
    struct flock lock = {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // The shared range starts after SQLite's pending and reserved bytes. The file is just 8 KiB
    // long, but a record lock may lie beyond its end.
    lock.l_start = 0x40000000 + 2;
    lock.l_len = 510;
    char byte = fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    (void)!read(done[0], &byte, 1);
    // _exit skips the exit handlers and destructors copied from the parent, which would otherwise
    // run a second time in the child.
    _exit(0);
  }
  char byte = 0;
  // Blocks until the child has tried the lock; 'n' would mean that the situation under test was
  // not set up.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');

  auto store = open();

  byte = 'x';
  (void)!write(done[1], &byte, 1);
  waitpid(child, nullptr, 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);

  EXPECT_EQ(store->backing(), AppStore::Backing::Recreated);
  auto moved = quarantined(data_dir());
  ASSERT_EQ(moved.size(), 3u);  // the file, its -shm and its -wal
  EXPECT_EQ(moved[1], fs::path(moved[0]) += "-shm");
  EXPECT_EQ(moved[2], fs::path(moved[0]) += "-wal");
  EXPECT_EQ(read_file(moved[2]), wal);

  ASSERT_TRUE(settings_set(*store, "fresh", "1"));
  EXPECT_EQ(store->query("SELECT COUNT(*) FROM settings").value()[0][0].integer(), 1);
  // The fresh database has written a journal of its own, so the file exists again but must not
  // start with the old bytes.
  EXPECT_NE(read_file(fs::path(db_path()) += "-wal").substr(0, 100), wal.substr(0, 100));
}

TEST_F(StoreTest, UnusableFolderFallsBackToMemory) {
  // A plain file where the data folder's parent should be: nothing can be
  // created below it, whoever runs the test.
  fs::remove(root_);
  write_file(root_, "not a folder");
  auto store = open();
  EXPECT_EQ(store->backing(), AppStore::Backing::Memory);

  ASSERT_TRUE(settings_set(*store, "preferences", "{}"));
  EXPECT_EQ(settings_get(*store, "preferences"), "{}");
  EXPECT_EQ(schema_objects(*store), kSchema);
  EXPECT_EQ(store->query("PRAGMA busy_timeout").value()[0][0].integer(), 5000);
  // A database in memory cannot use WAL and reports "memory" instead, while the schema and the
  // timeout match those of a file.
  EXPECT_EQ(*store->query("PRAGMA journal_mode").value()[0][0].text(), "memory");

  // The folder is what failed, not a file: nothing is moved aside.
  EXPECT_EQ(messages(), (std::vector<std::string>{
                            "could not create the data directory",
                            "app.db could not be opened; it is kept in place and this session runs in memory",
                            "the data folder cannot be written; what this session changes may not be kept",
                            "running with an IN-MEMORY app store: nothing will persist this session"}));
  EXPECT_EQ(events()[0].field("dir"), data_dir().string());
  // Just the presence of an error is checked, because its wording comes from the operating system.
  EXPECT_TRUE(events()[0].field("error"));

  // Nothing of the session survives: the next start tries the file again.
  fs::remove(root_);
  auto next = open();
  EXPECT_EQ(next->backing(), AppStore::Backing::File);
  EXPECT_EQ(settings_get(*next, "preferences"), std::nullopt);
}

}  // namespace
}  // namespace qm::store::testing

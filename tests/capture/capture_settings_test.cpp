// The capture settings table, the capture folder with its fallbacks, and the
// video settings reader.
#include <spawn.h>
#include <sys/wait.h>

#include "clip_store_fixture.h"
#include "platform/user_dirs.h"

// Runs the settings functions against a store under the fixture's own folders, and the desktop
// folder rules in child processes. The in-process tests write a row through the open store and
// then call capture_dir_resolve or video_config_load, which take no store and have to find the row
// themselves. Their expected folder comes from default_capture_dir, because the desktop of the
// machine running the tests is not fixed. Where a test needs a desktop of its own choosing,
// run_probe starts the probe program with a given environment and returns the path it prints.
extern char** environ;

namespace qm::capture::testing {
namespace {

// The probe's one line of output, run with `env` as its whole environment.
std::string run_probe(const std::vector<std::string>& env) {
  int out[2];
  if (pipe(out) != 0) return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they were added: standard output becomes the pipe's
  // write end, then the unused read end is closed.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // The pointers borrow the strings of `env`, which outlives the spawn; the closing null marks the
  // end of the array.
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(QM_CAPTURE_DIR_PROBE), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, QM_CAPTURE_DIR_PROBE, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's own write end has to go before the read loop, or read would never report the end
  // of the output.
  close(out[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; rc == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  if (rc != 0) return "spawn failed";
  int status = 0;
  // The child is waited for only after the pipe is drained; the other way round, a child with a
  // full pipe would block for ever.
  waitpid(pid, &status, 0);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class CaptureSettingsTest : public ClipStoreTest {
 protected:
  // What the folder falls back to in this process, whatever its desktop.
  fs::path default_capture_dir() const {
    return platform::user_videos_dir().value_or(data_dir()) / "Quillmarsh";
  }
};

TEST_F(CaptureSettingsTest, PutReplacesGetReadsOnlyText) {
  auto store = clip_store_open();
  EXPECT_EQ(capture_setting_get(*store, kVideoConfigKey), std::nullopt);
  ASSERT_TRUE(capture_setting_put(*store, kVideoConfigKey, "{\"fps\":30}"));
  ASSERT_TRUE(capture_setting_put(*store, kVideoConfigKey, "{\"fps\":60}"));
  EXPECT_EQ(capture_setting_get(*store, kVideoConfigKey), "{\"fps\":60}");
  // The second put replaced the first one's row instead of adding another.
  EXPECT_EQ(store->query("SELECT COUNT(*) FROM capture_settings").value()[0][0].integer(), 1);
  // Quotes are data, never SQL.
  ASSERT_TRUE(capture_setting_put(*store, "k'); DROP TABLE clips; --", "v'"));
  EXPECT_EQ(capture_setting_get(*store, "k'); DROP TABLE clips; --"), "v'");

  // Both rows exist, yet a value that is not text reads the same as no row at all.
  ASSERT_TRUE(store->exec("INSERT INTO capture_settings (key, value) VALUES ('null', NULL), ('blob', x'00')"));
  for (const char* key : {"null", "blob"}) EXPECT_EQ(capture_setting_get(*store, key), std::nullopt) << key;

  // The trigger fires on updates only, so the refusal also shows that a put on an existing key
  // runs as an update, and that SQLite's message comes through unchanged.
  ASSERT_TRUE(store->exec("CREATE TRIGGER refuse BEFORE UPDATE ON capture_settings BEGIN SELECT RAISE(ABORT, 'nope'); END"));
  auto refused = capture_setting_put(*store, kVideoConfigKey, "{}");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "nope");
}

TEST_F(CaptureSettingsTest, TheStoredFolderIsUsedAsStoredUnlessItIsBlank) {
  {
    // A table whose value column has no type keeps a number a number.
    fs::create_directories(clips_dir());
    // With a text column SQLite would store the integer 42 as the text "42", and that case would
    // then name a folder.
    auto db = store::Connection::open(clips_dir() / "clips.db").value();
    ASSERT_TRUE(db.exec("CREATE TABLE capture_settings (key TEXT PRIMARY KEY, value)"));
  }
  auto store = clip_store_open();
  EXPECT_EQ(capture_dir_resolve(), default_capture_dir());  // no row
  struct Case {
    store::Value stored;
    fs::path expected;
  };
  // Blank includes Unicode spaces, but a path with any other character keeps its outer spaces.
  const Case cases[] = {
      {"", default_capture_dir()},
      {" \t\r\n", default_capture_dir()},
      {"\xC2\xA0\xE3\x80\x80\xE2\x80\x83", default_capture_dir()},  // no-break, ideographic and em spaces
      {store::Value(nullptr), default_capture_dir()},
      {std::int64_t{42}, default_capture_dir()},
      {store::Blob{'/', 't', 'm', 'p'}, default_capture_dir()},
      {"  /media/clips  ", "  /media/clips  "},
      {"/media/my clips", "/media/my clips"},
  };
  // Each turn overwrites the same row, so the folder must be read afresh on every call.
  for (const Case& c : cases) {
    ASSERT_TRUE(store->exec("INSERT INTO capture_settings (key, value) VALUES ('capture_dir', ?1) "
                            "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                            {c.stored}));
    EXPECT_EQ(capture_dir_resolve(), c.expected);
    EXPECT_EQ(clip_tracks_dir(), c.expected / "clips" / "tracks");
    EXPECT_EQ(clip_thumbs_dir(), c.expected / "clips" / "thumbs");
  }
}

TEST_F(CaptureSettingsTest, WithoutAClipsFolderTheReadersFallBackAndCreateNothing) {
  EXPECT_EQ(capture_dir_resolve(), default_capture_dir());
  EXPECT_EQ(video_config_load(), VideoConfig{});
  EXPECT_EQ(clip_tracks_dir(), default_capture_dir() / "clips" / "tracks");
  EXPECT_FALSE(fs::exists(data_dir()));
}

TEST_F(CaptureSettingsTest, VideoSettingsReadWhatIsValidAndDefaultOtherwise) {
  auto store = clip_store_open();
  EXPECT_EQ(video_config_load(), VideoConfig{});
  ASSERT_TRUE(capture_setting_put(*store, kVideoConfigKey, R"({"fps":60,"quota_gb":5,"monitor":"DP-1"})"));
  VideoConfig stored = video_config_load();
  EXPECT_EQ(stored.fps, 60u);
  EXPECT_EQ(stored.quota_gb, 5u);
  EXPECT_EQ(stored.monitor, "DP-1");
  EXPECT_EQ(stored.resolution, VideoResolution::P1080);

  // One fault drops the whole text: the last one holds a good fps of 60 and still gives the
  // default.
  for (const char* bad : {"{not json", R"({"fps":"60"})", "[]", R"({"fps":60} trailing)"}) {
    ASSERT_TRUE(capture_setting_put(*store, kVideoConfigKey, bad));
    EXPECT_EQ(video_config_load(), VideoConfig{}) << bad;
  }
  EXPECT_TRUE(events().empty());
}

// The Videos folder as the desktop names it, in fresh processes.
TEST_F(CaptureSettingsTest, TheDefaultFolderFollowsTheDesktopsVideosFolder) {
  const fs::path home = root_ / "home";
  const fs::path config = root_ / "config";
  fs::create_directories(home);
  fs::create_directories(config);
  const std::vector<std::string> env = {"LOCALAPPDATA=" + root_.string(), "HOME=" + home.string(),
                                        "XDG_CONFIG_HOME=" + config.string()};
  const fs::path user_dirs = config / "user-dirs.dirs";

  // No user-dirs.dirs and no ~/Videos: the data folder.
  EXPECT_EQ(run_probe(env), (data_dir() / "Quillmarsh").string());
  // No user-dirs.dirs, as on many desktops, but a ~/Videos folder.
  fs::create_directories(home / "Videos");
  EXPECT_EQ(run_probe(env), (home / "Videos" / "Quillmarsh").string());
  // The desktop's own name wins, created or not.
  write_file(user_dirs, "# written by xdg-user-dirs-update\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
  EXPECT_EQ(run_probe(env), (home / "Filme" / "Quillmarsh").string());
  write_file(user_dirs, "XDG_VIDEOS_DIR=\"/srv/video archive\"\n");
  EXPECT_EQ(run_probe(env), "/srv/video archive/Quillmarsh");
  // A Videos entry of the home folder itself means there is none.
  write_file(user_dirs, "XDG_VIDEOS_DIR=\"$HOME/\"\n");
  // The trailing slash does not hide that this is the home folder, so the ~/Videos made earlier is
  // used again.
  EXPECT_EQ(run_probe(env), (home / "Videos" / "Quillmarsh").string());
  fs::remove(home / "Videos");
  EXPECT_EQ(run_probe(env), (data_dir() / "Quillmarsh").string());
  // A chosen folder beats them all.
  {
    // The inner block ends the store before the child process reads the row from disk.
    auto store = clip_store_open();
    ASSERT_TRUE(capture_setting_put(*store, kCaptureDirKey, "/data/captures"));
  }
  EXPECT_EQ(run_probe(env), "/data/captures");
}

}  // namespace
}  // namespace qm::capture::testing

// The clip library's desktop commands through the real dispatcher, on a
// real clips.db, inside the desktop harness: the clipboard is read back by
// another program (xclip), the reveal goes to a file manager on the session
// bus, and the fallback to the desktop opener.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "capture/commands/clip_reveal.h"
#include "capture/commands/commands.h"
#include "capture/manager.h"
#include "capture/store/capture_settings.h"
#include "capture/commands/gtk_loop_host.h"
#include "file_manager/fake_file_manager.h"
#include "fixtures/dispatch.h"
#include "fixtures/eventually.h"
#include "fixtures/fake_opener.h"
#include "fixtures/log_capture.h"
#include "platform/child_process.h"
#include "support/scoped_env.h"
#include "util/thread.h"

namespace qm::capture {
namespace {

namespace fs = std::filesystem;
using qm::testing::CommandAnswer;

// Checks the clip copy, reveal, monitor and media address commands by what reaches the outside:
// the answer, the clipboard, the warnings logged and the calls the fake programs record. The
// fixture opens a store under a temporary folder, hands it to the app through the manager and
// registers the commands in a table. A test then adds a row with add_clip and dispatches a command
// by name with call. RevealTest adds a fake opener, so a reveal that falls back to opening the
// folder can be told from one the file manager served. The app runs on a GtkHost, and the copy
// test needs a display.
class ClipCommandsTest : public ::testing::Test {
 protected:
  ClipCommandsTest() {
    manager_->clip_store = clip_store_open();
    app_.manage(manager_);
    register_capture_clip_commands(table_);
    EXPECT_TRUE(capture_setting_put(*manager_->clip_store, kCaptureDirKey, captures().string()));
  }

  fs::path captures() const { return root_ / "captures"; }

  // A clip row whose video is `path`, and the file itself unless told not to.
  std::int64_t add_clip(const fs::path& path, bool create = true) {
    // With create false the row points at a file that was never written, which is how the tests
    // get a clip whose video is gone.
    if (create) {
      fs::create_directories(path.parent_path());
      std::ofstream(path) << "not really a video";
    }
    // The insert and last_insert_rowid share one connection inside one callback, because SQLite
    // keeps the last row id per connection.
    return manager_->clip_store->with_connection([&](store::Connection& db) {
      EXPECT_TRUE(db.exec("INSERT INTO clips (match_id, timestamp, file_path, created_at) VALUES ('7', 1, ?1, 1)",
                          {path.string()}));
      return db.last_insert_rowid();
    });
  }

  CommandAnswer call(const std::string& name, Json args = Json::object()) {
    return qm::testing::dispatch_and_wait(table_, app_, name, std::move(args));
  }

  std::vector<std::string> warnings() const { return log_.matching(log::Level::Warn, ""); }

  // Declaration order is initialisation order: root_ reads dir_, and local_ reads root_. All of
  // them are ready before the constructor body calls clip_store_open, so LOCALAPPDATA already
  // names the temporary folder by then. Members go in reverse, so the folder outlives the log
  // capture, manager and app.
  qm::test::TempDir dir_;
  fs::path root_ = dir_.path();
  qm::test::ScopedEnv local_{"LOCALAPPDATA", root_.string()};
  qm::testing::LogCapture log_;
  std::shared_ptr<CaptureManager> manager_ = std::make_shared<CaptureManager>();
  shell::AppHandle app_{std::make_shared<GtkHost>()};
  commands::CommandTable table_;
};

// Asks for the selection in one named format from a separate process. A failure comes back as text
// starting with "xclip: ", so a failed comparison prints the reason instead of an empty string.
std::string clipboard_as(const std::string& target) {
  auto child = platform::ChildProcess::spawn(
      {.argv = {"xclip", "-selection", "clipboard", "-t", target, "-o"}, .out = platform::Stdio::Pipe,
       .err = platform::Stdio::Pipe});
  if (!child) return "xclip: " + child.error();
  auto output = child->collect();
  return output ? output->out : "xclip: " + output.error();
}

TEST_F(ClipCommandsTest, ACopiedClipPastesAsItsFileInBothFormats) {
  ASSERT_TRUE(GtkLoop::get().ready()) << "no display for the toolkit";
  fs::path video = captures() / "My Clips" / "Émile's kill.mp4";
  std::int64_t id = add_clip(video);
  ASSERT_EQ(call("clip_copy_file", {{"id", id}}), (CommandAnswer{true, nullptr}));

  // The space becomes %20 and É its two UTF-8 bytes, %C3%89, while the apostrophe stays. The root
  // is pasted in unescaped, so the expectation holds only while the temporary path needs no
  // escaping.
  std::string uri = "file://" + root_.string() + "/captures/My%20Clips/%C3%89mile's%20kill.mp4";
  // The two formats end differently: the URI list closes its line with CRLF, the GNOME one puts
  // the word copy on a line before the URI and ends without a newline.
  EXPECT_EQ(clipboard_as("text/uri-list"), uri + "\r\n");
  EXPECT_EQ(clipboard_as("x-special/gnome-copied-files"), "copy\n" + uri);
}

TEST_F(ClipCommandsTest, CopyRefusesWhatItCannotPutOnTheClipboard) {
  std::int64_t gone = add_clip(captures() / "gone.mp4", false);
  EXPECT_EQ(call("clip_copy_file", {{"id", 9999}}), (CommandAnswer{false, "clip not found"}));
  EXPECT_EQ(call("clip_copy_file", {{"id", gone}}), (CommandAnswer{false, "Clip file is missing on disk."}));
  EXPECT_FALSE(call("clip_copy_file", {{"id", "1"}}).ok);
}

class RevealTest : public ClipCommandsTest {
 protected:
  // Built after the base fixture, so root_ already exists when the opener takes its folder.
  qm::testing::FakeOpener opener_{root_ / "opener"};
};

TEST_F(RevealTest, AFileManagerOnTheBusShowsTheFileAndNothingIsLogged) {
  auto file_manager = qm::testing::FakeFileManager::start(root_ / "shown.txt");
  ASSERT_TRUE(file_manager) << "the fake file manager did not take its name";
  std::int64_t id = add_clip(captures() / "clips" / "a b.mp4");

  EXPECT_EQ(call("clip_show_in_folder", {{"id", id}}), (CommandAnswer{true, nullptr}));
  EXPECT_EQ(file_manager->shown(), std::vector<std::string>{"file://" + root_.string() + "/captures/clips/a%20b.mp4"});
  EXPECT_TRUE(warnings().empty()) << warnings().front();
  EXPECT_TRUE(opener_.calls().empty());

  // A deleted file is not handed to the file manager: its folder opens.
  std::int64_t gone = add_clip(captures() / "clips" / "gone.mp4", false);
  EXPECT_EQ(call("clip_show_in_folder", {{"id", gone}}), (CommandAnswer{true, nullptr}));
  EXPECT_EQ(file_manager->shown().size(), 1u);
  // The log is captured for the whole test, so exactly one warning here also shows that the first
  // reveal added none.
  EXPECT_EQ(warnings(), std::vector<std::string>{
                            "clip reveal failed (No such file or directory); opening the containing folder"});
  // The opener's record may appear later than the command's answer, so it is polled for before the
  // exact comparison.
  EXPECT_TRUE(qm::testing::eventually([&] { return !opener_.calls().empty(); }));
  EXPECT_EQ(opener_.calls(), (std::vector<std::vector<std::string>>{{(captures() / "clips").string()}}));
}

TEST_F(RevealTest, WithoutAFileManagerTheFolderOpens) {
  // A fake from an earlier test may still hold the bus name for a moment. While it does, the
  // reveal could succeed and the fallback would not run.
  ASSERT_TRUE(qm::testing::eventually([] { return !qm::testing::FakeFileManager::name_owned(); }));
  std::int64_t id = add_clip(captures() / "clips" / "here.mp4");
  EXPECT_EQ(call("clip_show_in_folder", {{"id", id}}), (CommandAnswer{true, nullptr}));
  ASSERT_EQ(warnings().size(), 1u);
  EXPECT_TRUE(warnings()[0].starts_with("clip reveal failed (the file manager did not show the file: "))
      << warnings()[0];
  EXPECT_TRUE(qm::testing::eventually([&] { return !opener_.calls().empty(); }));
  EXPECT_EQ(opener_.calls(), (std::vector<std::vector<std::string>>{{(captures() / "clips").string()}}));
}

TEST_F(RevealTest, RefusalsOfTheRevealOwn) {
  // An empty path leaves the fallback no folder to open. The failed reveal is logged first and
  // then the command is refused, hence one warning here and none for the unknown id.
  std::int64_t empty = add_clip("", false);
  EXPECT_EQ(call("clip_show_in_folder", {{"id", 9999}}), (CommandAnswer{false, "clip not found"}));
  EXPECT_TRUE(warnings().empty());
  EXPECT_EQ(call("clip_show_in_folder", {{"id", empty}}), (CommandAnswer{false, "clip path has no parent directory"}));
  EXPECT_EQ(warnings().size(), 1u);
  EXPECT_FALSE(call("clip_show_in_folder", {{"id", "1"}}).ok);
  EXPECT_FALSE(call("clip_show_in_folder", {{"id", 1.5}}).ok);
  EXPECT_TRUE(opener_.calls().empty());
}

// None of these paths has to exist. A root or a bare name gives no folder, while "/a.mp4" still
// gives "/".
TEST(ClipContainingFolder, TakesTheFolderFromTheTextAlone) {
  EXPECT_EQ(clip_containing_folder("/v/clips/a.mp4"), fs::path("/v/clips"));
  EXPECT_EQ(clip_containing_folder("/a.mp4"), fs::path("/"));
  EXPECT_EQ(clip_containing_folder("/"), std::nullopt);
  EXPECT_EQ(clip_containing_folder("a.mp4"), std::nullopt);
  EXPECT_EQ(clip_containing_folder(""), std::nullopt);
}

TEST_F(ClipCommandsTest, MonitorNamesAndTheMediaBaseAddress) {
  CommandAnswer names = call("monitor_names");
  EXPECT_TRUE(names.ok);
  // The names depend on the machine running the test, so only the shape of the answer is checked.
  EXPECT_TRUE(names.value.is_object()) << names.value.dump();
  EXPECT_EQ(call("media_base_url"), (CommandAnswer{true, nullptr}));
  // Arguments the command has no use for do not make it fail.
  EXPECT_EQ(call("media_base_url", {{"path", "/x"}, {"id", 3}}), (CommandAnswer{true, nullptr}));
}

}  // namespace
}  // namespace qm::capture

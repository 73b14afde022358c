// The callers' side of the engine channel: an engine that is gone or drops
// a reply, and the manager that starts the real engine thread.
#include <gtest/gtest.h>

#include "capture/engine/engine_exchange.h"
#include "capture/manager.h"
#include "capture/clip_store_fixture.h"
#include "capture/store/capture_settings.h"
#include "support/scoped_env.h"

namespace qm::capture {
namespace {

class EngineChannel : public ::testing::Test {
 protected:
  EngineChannel() {
    auto store = clip_store_open();
    EXPECT_TRUE(capture_setting_put(*store, kCaptureDirKey, captures().string()));
  }
  std::filesystem::path captures() const { return dir.path() / "captures"; }

  test::TempDir dir;
  test::ScopedEnv data{"LOCALAPPDATA", dir.path().string()};
};

TEST_F(EngineChannel, AnEngineThatIsGoneFailsEveryExchange) {
  CaptureSender sender;
  {
    auto [alive, receiver] = channel<CaptureRequest>();
    sender = alive;
  }  // the engine's end is gone
  EXPECT_EQ(recording_start_request(sender, "/tmp/a.mp4").error(), "capture engine thread is gone");
  EXPECT_EQ(recording_stop_request(sender).error(), "capture engine thread is gone");
  EXPECT_EQ(capture_stop_request(sender).error(), "capture engine thread is gone");
  EXPECT_EQ(capture_status_request(sender), (CaptureStatus{.clip_dir = (captures() / "clips").string(),
                                                           .last_error = "capture engine thread is gone"}));
  capture_health_check_send(sender, 10);  // no error, no wait
}

TEST_F(EngineChannel, AnEngineThatDropsTheRequestIsADroppedReply) {
  auto [sender, receiver] = channel<CaptureRequest>();
  // An engine that takes each request and ends without answering.
  std::thread dropper([receiver = std::move(receiver)]() mutable {
    for (int i = 0; i < 2; ++i) (void)receiver.recv();
  });
  EXPECT_EQ(capture_stop_request(sender).error(), "capture engine dropped reply");
  CaptureStatus status = capture_status_request(sender);
  EXPECT_FALSE(status.running);
  EXPECT_EQ(status.last_error, "capture engine dropped reply");
  EXPECT_EQ(status.clip_dir, (captures() / "clips").string());
  dropper.join();
}

TEST_F(EngineChannel, TheManagerOpensTheClipIndexAndStartsTheEngine) {
  auto manager = capture_manager_new();
  ASSERT_TRUE(manager) << manager.error();
  ASSERT_TRUE((*manager)->clip_store);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "quillmarsh-companion" / "clips" / "clips.db"));
  EXPECT_TRUE((*manager)->export_jobs->cancel.get().empty());
  CaptureSender sender = capture_engine_sender(**manager);
  CaptureStatus status = capture_status_request(sender);
  EXPECT_EQ(status, (CaptureStatus{.clip_dir = (captures() / "clips").string()}));
  EXPECT_TRUE(std::filesystem::is_directory(captures() / "clips"));
  capture_health_check_send(sender, 10);
  EXPECT_EQ(capture_stop_request(sender), Result<void>());
}

// A clips.db another process holds does not hold up the manager: it is made
// at once, and the index opens from the file once the other lets go.
TEST_F(EngineChannel, ABusyClipIndexIsOpenedOffTheCallersThread) {
  const std::filesystem::path db = clips_db_path();
  // A rollback journal: a lock taken for writing keeps readers out too.
  ASSERT_TRUE(store::Connection::open(db).value().query("PRAGMA journal_mode=DELETE"));
  testing::LockHolder writer([db] {
    static std::optional<store::Connection> held;  // open in the child until it exits
    auto opened = store::Connection::open(db);
    if (!opened || !opened->exec("BEGIN EXCLUSIVE")) return false;
    held.emplace(std::move(*opened));
    return true;
  });
  ASSERT_TRUE(writer.holding());
  auto manager = capture_manager_new();
  ASSERT_TRUE(manager) << manager.error();
  EXPECT_FALSE((*manager)->clip_store.ready());  // still waiting for the lock
  writer.release();
  ASSERT_TRUE((*manager)->clip_store);
  EXPECT_EQ((*manager)->clip_store->backing(), ClipStore::Backing::File);
  EXPECT_EQ(capture_stop_request(capture_engine_sender(**manager)), Result<void>());
}

}  // namespace
}  // namespace qm::capture

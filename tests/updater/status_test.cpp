#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>
#include <vector>

#include "fixtures/eventually.h"
#include "fixtures/log_capture.h"
#include "updater/publish.h"
#include "updater/state.h"
#include "updater/status.h"

namespace qm::updater {
namespace {

struct EmitLog {
  std::mutex mutex;
  std::vector<std::string> texts;
};

UpdaterHost host_with(std::shared_ptr<UpdaterState> state, std::shared_ptr<EmitLog> log) {
  UpdaterHost host;
  host.state = std::move(state);
  host.current_version = "1.0.4";
  host.emit_status = [log](const UpdateStatus& status) {
    std::lock_guard lock(log->mutex);
    log->texts.push_back(update_status_text(status));
  };
  return host;
}

TEST(UpdateStatus, JsonFormHasEightKeysInOrderWithNulls) {
  EXPECT_EQ(update_status_text(update_status_initial("1.0.4")),
            R"({"state":"idle","apply":"install","currentVersion":"1.0.4","version":null,"notes":null,)"
            R"("downloaded":null,"total":null,"error":null})");
  UpdateStatus progress = update_status_with_state("1.0.4", "downloading");
  progress.version = "1.0.5";
  progress.notes = "Fixes";
  progress.downloaded = 5'000'000'000ULL;
  EXPECT_EQ(update_status_text(progress),
            R"({"state":"downloading","apply":"install","currentVersion":"1.0.4","version":"1.0.5","notes":"Fixes",)"
            R"("downloaded":5000000000,"total":null,"error":null})");
  EXPECT_EQ(updater_status_copy(*updater_state_new("1.0.4")), update_status_initial("1.0.4"));
}

TEST(UpdateStatus, FailLogsStoresAndEmitsAnErrorWithoutVersionOrNotes) {
  testing::LogCapture logs;
  auto state = updater_state_new("1.0.4");
  auto emitted = std::make_shared<EmitLog>();
  UpdaterHost host = host_with(state, emitted);

  EXPECT_EQ(update_status_fail(host, "download failed: HTTP 404"), "download failed: HTTP 404");
  std::string expected = R"({"state":"error","apply":"install","currentVersion":"1.0.4","version":null,)"
                         R"("notes":null,"downloaded":null,"total":null,"error":"download failed: HTTP 404"})";
  EXPECT_EQ(update_status_text(updater_status_copy(*state)), expected);
  EXPECT_EQ(emitted->texts, std::vector<std::string>{expected});
  EXPECT_EQ(logs.matching(log::Level::Warn, "updater: "), std::vector<std::string>{"updater: download failed: HTTP 404"});
}

TEST(UpdateStatus, WithoutRegisteredStateTheStatusIsStillEmitted) {
  auto emitted = std::make_shared<EmitLog>();
  update_status_emit(host_with(nullptr, emitted), update_status_with_state("1.0.4", "checking"));
  ASSERT_EQ(emitted->texts.size(), 1u);
  EXPECT_NE(emitted->texts[0].find(R"("state":"checking")"), std::string::npos);
}

UpdateStatus progress(std::uint64_t downloaded) {
  UpdateStatus status = update_status_with_state("1.0.4", "downloading");
  status.downloaded = downloaded;
  return status;
}

// While one status is on its way to the interface, a later one is stored
// and published by another thread: the interface must still end on the
// later one. The first emit waits (a bounded time) for the second to have
// been delivered; with publishing kept in order that never happens, and the
// second is delivered after it.
TEST(UpdateStatus, StatusesReachTheInterfaceInTheOrderTheyWereStored) {
  auto state = updater_state_new("1.0.4");
  auto emitted = std::make_shared<EmitLog>();
  UpdaterHost host = host_with(state, emitted);
  auto record = host.emit_status;
  std::mutex mutex;
  std::condition_variable changed;
  bool later_delivered = false;
  host.emit_status = [&](const UpdateStatus& status) {
    if (status.downloaded == 1U) {
      std::unique_lock lock(mutex);
      changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return later_delivered; });
    }
    record(status);
    if (status.downloaded == 2U) {
      std::lock_guard lock(mutex);
      later_delivered = true;
      changed.notify_all();
    }
  };

  std::thread earlier([&] { update_status_emit(host, progress(1)); });
  EXPECT_TRUE(qm::testing::eventually([&] { return updater_status_copy(*state).downloaded == 1; }));
  std::thread later([&] { update_status_emit(host, progress(2)); });
  earlier.join();
  later.join();
  EXPECT_EQ(emitted->texts,
            (std::vector<std::string>{update_status_text(progress(1)), update_status_text(progress(2))}));
  EXPECT_EQ(update_status_text(updater_status_copy(*state)), update_status_text(progress(2)));
}

}  // namespace
}  // namespace qm::updater

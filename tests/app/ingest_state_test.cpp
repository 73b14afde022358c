// The ingest state as the start-up makes it: its events reach the
// application's listeners, and the state, which the application manages, does
// not keep the application alive in turn.
#include "app/ingest_state.h"

#include <gtest/gtest.h>

#include "ingest/check.h"
#include "ingest/sync_state.h"
#include "support/event_recorder.h"
#include "support/test_host.h"

namespace qm::app {
namespace {

TEST(IngestState, SendsToTheApplicationAndEndsWithIt) {
  std::weak_ptr<ingest::IngestShared> made;
  {
    shell::AppHandle app = test::test_app_handle();
    test::EventRecorder sent(app, {"history_sync", "ingest_check", "match_status"});
    auto shared = ingest_shared_new(app, nullptr);
    app.manage(shared);
    made = shared;

    ingest::IngestSyncStatus sync;
    sync.account_id = "123";
    ingest::ingest_sync_publish(*shared, sync);
    ingest::IngestCheckStatus check;
    check.account_id = "123";
    ingest::ingest_check_emit(*shared, check);
    matches::match_status_emit(shared->work.matches.status, "5", "played");
    std::vector<std::string> names;
    for (const auto& event : sent.events()) names.push_back(event.name);
    EXPECT_EQ(names, (std::vector<std::string>{"history_sync", "ingest_check", "match_status"}));
    EXPECT_EQ(sent.events()[0].payload["accountId"], "123");
  }
  EXPECT_TRUE(made.expired());
}

}  // namespace
}  // namespace qm::app

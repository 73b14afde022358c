// The reader's one lock as its callers meet it: through its methods only.
#include "reader/core/reader_core.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/eventually.h"
#include "reader/core/reader_status.h"
#include "support/proc_state.h"

namespace qm::reader {
namespace {

// Whether thread `tid` of this process sleeps on a lock: the one sign from
// outside that a call is blocked and not merely not yet made.
bool thread_sleeps(pid_t tid) { return qm::test::sleeps_in(::getpid(), tid, {SYS_futex}); }

// A source that lists no processes: the lock can be tested on a reader that has no game to find.
GameSource no_game() {
  return GameSource{.processes = [] { return std::vector<platform::ProcessInfo>{}; }};
}

TEST(GameReaderLock, ASecondOperationWaitsForTheFirstAndSeesWhatItLeft) {
  struct Case {
    const char* what;
    std::function<std::optional<std::string>(GameReader&)> second;
  };
  // Both ways in return last_error, so the value itself tells whether the call ran before or after
  // the first operation wrote it.
  const std::vector<Case> cases = {
      {"a long operation",
       [](GameReader& reader) { return reader.with_reader([](ReaderCore& s) { return s.last_error; }); }},
      {"a short question", [](GameReader& reader) { return reader.status().last_error; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameReader reader(no_game());
    // `entered` reports that the first thread is inside its callback and so holds the reader;
    // `release` keeps it there until the checks are done.
    std::promise<void> entered;
    std::promise<void> release;
    std::thread first([&] {
      reader.with_reader([&](ReaderCore& state) {
        entered.set_value();
        release.get_future().wait();
        // Written only after the release, so a second call that did not wait would miss it.
        state.last_error = "left by the first";
      });
    });
    entered.get_future().wait();
    EXPECT_EQ(reader.try_with_reader([](ReaderCore&) { return true; }), std::nullopt)
        << "no operation gets in beside the one that runs";

    std::atomic<pid_t> second_tid{0};
    std::atomic<bool> second_done{false};
    std::optional<std::string> seen;
    std::thread second([&] {
      // Published before the call that may block; zero means the thread has not come this far.
      second_tid = gettid();
      seen = c.second(reader);
      second_done = true;
    });
    // Waits for either outcome, so a second call that wrongly gets through ends the wait at once
    // instead of using up the time limit.
    const bool blocked_or_done =
        qm::testing::eventually([&] { return second_done || (second_tid != 0 && thread_sleeps(second_tid)); });
    EXPECT_TRUE(blocked_or_done);
    EXPECT_FALSE(second_done) << "the second ran while the first held the reader";

    // The checks before this are non-fatal on purpose: a return with the threads still joinable
    // would end the whole program through std::terminate.
    release.set_value();
    first.join();
    second.join();
    EXPECT_EQ(seen, "left by the first");
    EXPECT_EQ(reader.try_with_reader([](ReaderCore&) { return true; }), true) << "free again once both ended";
  }
}

}  // namespace
}  // namespace qm::reader

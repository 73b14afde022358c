/*
 * Checks the recorder that turns game snapshots into one JSON line each: how a line is cut down to
 * the player keys asked for, how start, write, status and stop follow one another, and what
 * remains after a failed start or a race. The tests start the recorder in logs() and read the same
 * file back through lines(). They often do so while the recording still runs, so a written line
 * has to reach the file without waiting for stop().
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "recorder/field_log.h"
#include "support/temp_dir.h"
#include "util/json.h"

namespace qm::recorder {
namespace {

namespace fs = std::filesystem;

std::string text(const RecordingStatus& status) { return record::interface_text(status); }

class FieldLogTest : public ::testing::Test {
 protected:

  // Reads the file afresh on each call; a file that cannot be opened gives no lines.
  std::vector<std::string> lines() const {
    std::ifstream in(dir_ / "logs" / kFieldLogName);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  fs::path logs() const { return dir_ / "logs"; }

  qm::test::TempDir temp_{"qm-field-log"};
  fs::path dir_ = temp_.path();
  // Declared last, so it is destroyed first, while temp_ still exists.
  FieldLogRecorder recorder_;
};

const Json kSnapshot = Json::parse(R"({"match_state":{"clock":12},"players":[
  {"name":"Ada","team":2,"kills":3,"deaths":1},{"steam_id":"7","hero_name":"H","is_local":true}]})");

TEST_F(FieldLogTest, LinesKeepThePlayerKeysAskedFor) {
  Json whole = field_log_line(kSnapshot, std::nullopt, 5);
  EXPECT_EQ(whole.dump(), R"({"ts":5,"match":{"clock":12},"players":)" + kSnapshot["players"].dump() + "}");
  Json kills = field_log_line(kSnapshot, std::vector<std::string>{"kills"}, 5);
  // "deaths" goes because it was not asked for, while the keys that identify a player stay. The
  // second player has no kills and gets no null in their place. Its hero_name now comes before its
  // steam_id, so the order is the recorder's and not the snapshot's.
  EXPECT_EQ(kills["players"].dump(), R"([{"name":"Ada","team":2,"kills":3},{"hero_name":"H","steam_id":"7","is_local":true}])");
  // A snapshot without either part still gives a complete line, with null for the match and an
  // empty list of players.
  EXPECT_EQ(field_log_line(Json::object(), std::nullopt, 0).dump(), R"({"ts":0,"match":null,"players":[]})");

  // An empty list keeps players whole, as no list does.
  ASSERT_TRUE(recorder_.start(logs(), std::vector<std::string>{}));
  recorder_.write(kSnapshot, 5);
  EXPECT_TRUE(text(recorder_.status()).ends_with(R"(,"fields":null})")) << text(recorder_.status());
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_EQ(Json::parse(lines()[0]), whole);
}

TEST_F(FieldLogTest, StartStopAndStatus) {
  EXPECT_EQ(text(recorder_.stop()), R"({"active":false,"lines":0})");
  EXPECT_EQ(text(recorder_.status()), R"({"active":false})");
  auto first = recorder_.start(logs(), std::vector<std::string>{"kills"});
  ASSERT_TRUE(first);
  recorder_.write(kSnapshot, 1);
  recorder_.write(kSnapshot, 2);
  EXPECT_EQ(text(recorder_.status()),
            fmt::format(R"({{"active":true,"path":{},"lines":2,"fields":["kills"]}})", Json(first->string()).dump()));
  // Starting again without a stop reuses the path, empties the file and sets the count back to 0,
  // so the two earlier lines are gone.
  auto second = recorder_.start(logs(), std::nullopt);
  EXPECT_EQ(*second, *first);
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(recorder_.status().lines, 0u);
  recorder_.write(kSnapshot, 3);
  EXPECT_EQ(text(recorder_.stop()),
            fmt::format(R"({{"active":false,"path":{},"lines":1}})", Json(first->string()).dump()));
  EXPECT_EQ(text(recorder_.status()), R"({"active":false})");
  // The file still holds the one line from before the stop.
  recorder_.write(kSnapshot, 4);  // idle: nothing written
  EXPECT_EQ(lines().size(), 1u);
}

TEST_F(FieldLogTest, AFileThatCannotBeOpenedChangesNothing) {
  // create_directories() makes the parent too, so only the last step, opening a folder as a file,
  // can fail.
  fs::create_directories(logs() / kFieldLogName);  // a folder where the file belongs
  auto refused = recorder_.start(logs(), std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with(fmt::format("open {}: ", (logs() / kFieldLogName).string())))
      << refused.error();
  EXPECT_EQ(text(recorder_.status()), R"({"active":false})");
}

TEST_F(FieldLogTest, AWriterRacingStartAndStopLeavesOnlyWholeLines) {
  std::atomic<bool> done{false};
  std::thread writer([&] {
    while (!done) recorder_.write(kSnapshot, 9);
  });
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(recorder_.start(logs(), std::nullopt));
    // Stops after 67 of the 200 starts; the other rounds leave the next start, or the final stop,
    // to meet a running recording.
    if (i % 3 == 0) recorder_.stop();
  }
  done = true;
  writer.join();
  // The last round, 199, does not stop, so the recording is still active here. Stopping after the
  // join means the file no longer changes while it is read.
  recorder_.stop();
  for (const std::string& line : lines()) EXPECT_TRUE(Json::accept(line)) << line;
}

}  // namespace
}  // namespace qm::recorder

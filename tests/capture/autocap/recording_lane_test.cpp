// The ordered lane to the engine: one request at a time in the order they
// joined, each answer handed to its own waiter, and the channel failures as
// the engine exchange names them.
#include <gtest/gtest.h>

#include "capture/triggers/recording_lane.h"
#include "fixtures/eventually.h"
#include "fixtures/fake_capture_engine.h"

namespace qm::capture {
namespace {

using Requests = std::vector<std::string>;

TEST(RecordingLane, SendsTheNextRequestOnlyAfterTheLastAnswer) {
  qm::testing::FakeCaptureEngine engine;
  engine.script("StopRecording", {.hold = true});
  auto lane = RecordingLane::start([sender = engine.sender()] { return sender; }).value();
  auto stopped = lane->stop_recording();
  auto torn_down = lane->stop_capture();
  auto started = lane->start_recording("/tmp/rec_2.mp4");
  ASSERT_TRUE(engine.wait_requests(1));
  // Once the lane waits for the held answer it sends nothing more; what it
  // had sent before would wait in the engine's channel.
  ASSERT_TRUE(qm::testing::eventually([&] { return engine.caller_waiting(); }));
  EXPECT_EQ(engine.queued(), 0u);
  EXPECT_EQ(lane->queued(), 2u);
  engine.release();
  EXPECT_EQ(lane_wait(stopped).error(), "capture not started");
  EXPECT_TRUE(lane_wait(torn_down));
  EXPECT_EQ(lane_wait(started), std::filesystem::path("/tmp/rec_2.mp4"));
  EXPECT_EQ(engine.requests(), (Requests{"StopRecording", "Stop", "StartRecording rec_2.mp4"}));
}

TEST(RecordingLane, ChannelFailuresCarryTheExchangeTexts) {
  qm::testing::FakeCaptureEngine engine;
  engine.script("Stop", {.drop = true});
  auto lane = RecordingLane::start([sender = engine.sender()] { return sender; }).value();
  auto dropped = lane->stop_capture();
  EXPECT_EQ(lane_wait(dropped).error(), "capture engine dropped reply");
  engine.close();
  auto gone = lane->stop_recording();
  EXPECT_EQ(lane_wait(gone).error(), "capture engine thread is gone");
}

}  // namespace
}  // namespace qm::capture

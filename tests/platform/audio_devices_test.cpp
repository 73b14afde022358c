// The sound server listings against the harness's PulseAudio server (a null
// output "nullsink" and a sine microphone "testmic"), and against servers
// that are absent or never answer.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "fixtures/eventually.h"
#include "platform/audio_devices.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "tone_client/tone_client.h"
#include "support/environment.h"

namespace qm::platform {
namespace {

using namespace std::chrono_literals;

class AudioDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests of this class expect the harness's own devices, so its presence is checked before
    // each of them runs.
    if (!qm::testing::audio_harness_running()) QM_NEEDS("the audio server") << qm::testing::kNoAudioHarness;
  }
};

TEST_F(AudioDevicesTest, MicrophonesAreTheSourcesThatAreNoMonitors) {
  auto inputs = audio_inputs();
  ASSERT_EQ(inputs.failure, std::nullopt);
  // The null output brings a monitor source of its own, as PulseAudio outputs do. Exactly one item
  // therefore shows that monitors were filtered out.
  ASSERT_EQ(inputs.items.size(), 1u);
  EXPECT_EQ(inputs.items[0].id, "testmic");
  EXPECT_EQ(inputs.items[0].name, "Sine source at 660 Hz");
}

TEST_F(AudioDevicesTest, PlayingStreamsNameTheirProcess) {
  auto tone = qm::testing::ToneClient::start("voicechat", {.play = true});
  ASSERT_TRUE(tone) << tone.error();
  std::uint32_t pid = (*tone)->pid();
  // The server learns of a new stream some time after the client starts, so the listing is polled.
  // A failed listing does not count as a match.
  EXPECT_TRUE(qm::testing::eventually([&] {
    auto playing = audio_playing_pids();
    return !playing.failure && std::ranges::find(playing.items, pid) != playing.items.end();
  }));
  // This resets the owning pointer inside the result, which destroys the client and ends its
  // stream. The pid was copied out earlier for that reason.
  tone->reset();
  EXPECT_TRUE(qm::testing::eventually([&] { return audio_playing_pids().items.empty(); }));
}

TEST(AudioDevicesWithoutServer, AbsentServerIsAFailureWithItsReason) {
  // libpulse takes its server address from this variable, so the override must be in place before
  // the listing connects.
  qm::test::ScopedEnv server("PULSE_SERVER", "unix:/nonexistent/qm-no-pulse-server");
  auto inputs = audio_inputs();
  EXPECT_TRUE(inputs.items.empty());
  ASSERT_TRUE(inputs.failure);
  EXPECT_TRUE(inputs.failure->starts_with("pa_context_connect: ")) << *inputs.failure;
  auto playing = audio_playing_pids();
  EXPECT_TRUE(playing.items.empty());
  EXPECT_TRUE(playing.failure);
}

// A socket that takes the connection and never says a word: the listing
// gives up instead of waiting for ever.
TEST(AudioDevicesWithoutServer, SilentServerTimesOut) {
  qm::test::TempDir dir("qm-silent-pulse");
  std::filesystem::path path = dir / "native";
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and one byte is held back, so the path stays terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Nothing ever calls accept: the kernel completes the connection from the backlog, and the
  // client then waits for an answer that never comes.
  ASSERT_EQ(::listen(listener, 4), 0);
  qm::test::ScopedEnv server("PULSE_SERVER", "unix:" + path.string());

  // The listener must stay open during this call, as a closed one would refuse the connection and
  // give another error than the timeout.
  auto inputs = audio_inputs();
  ::close(listener);
  ASSERT_TRUE(inputs.failure);
  EXPECT_EQ(*inputs.failure, "pa_context_connect: Timeout (error 8)");
}

}  // namespace
}  // namespace qm::platform

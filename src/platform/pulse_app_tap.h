#pragma once
// One program's sound, taken from the sound server without touching the
// user's routing: every playback stream (sink input) of the program is
// recorded through its sink's monitor, restricted to that one stream, and
// the program's streams are mixed into 10 ms blocks of 48 kHz float stereo.
// No null sink is made and no stream is moved, so nothing is left behind
// after a crash; PipeWire's pulse server answers the same way.
//
// The tap follows the server's stream events: a stream the program opens
// later is picked up, one it closes is dropped. A server that is missing or
// goes away ends the tap's streams quietly; the tap then stays silent.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

inline constexpr std::uint32_t kAppTapRate = 48'000;
inline constexpr std::size_t kAppTapChannels = 2;
inline constexpr std::size_t kAppTapBlockFrames = kAppTapRate / 100;

// Called on the tap's own thread with one block of interleaved samples and
// its start on the monotonic clock. It must not call back into the tap.
using AppTapBlock = std::function<void(const float* samples, std::size_t frames, std::uint64_t timestamp_ns)>;

// Whether a stream belongs to `target` (ASCII case ignored): the program file
// name of its process (so a game under the compatibility layer matches by
// its ".exe"), else its application.process.binary, else its
// application.name.
bool app_stream_matches(std::string_view target, std::optional<std::string_view> process_program,
                        std::optional<std::string_view> binary, std::optional<std::string_view> name);

class PulseAppTap {
 public:
  // Starts following `program`'s streams; never fails (without a server the
  // tap just stays silent).
  static std::unique_ptr<PulseAppTap> start(std::string program, AppTapBlock on_block);
  ~PulseAppTap();
  PulseAppTap(const PulseAppTap&) = delete;
  PulseAppTap& operator=(const PulseAppTap&) = delete;

  // Streams recorded now.
  std::size_t streams() const;

  struct State;

 private:
  PulseAppTap() = default;
  std::unique_ptr<State> state_;
};

}  // namespace qm::platform

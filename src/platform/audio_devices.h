#pragma once
// What the sound server says about the machine, for the audio settings: the
// microphones (capture sources) and the processes that play sound. Read
// through libpulse, so PulseAudio and PipeWire's pulse server both answer.
//
// Each call opens a connection of its own on the calling thread (calls may
// run at the same time), never starts a server, and gives up on a server
// that does not answer within about two seconds.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::platform {

struct AudioInput {
  std::string id;    // the source's name, which is what a recorder opens
  std::string name;  // its description as the server has it (may be empty)
};

// What was read up to a failure, and the failure: the libpulse call and its
// pa_strerror text, "pa_context_connect: Connection refused (error 6)".
template <typename T>
struct AudioListing {
  std::vector<T> items;
  std::optional<std::string> failure;
};

// The capture sources that are not the monitor of an output, in the
// server's order. The text is as the server sends it (not checked as UTF-8).
AudioListing<AudioInput> audio_inputs();

// The names of the playback sinks, in the server's order: a sound server
// with no sink has nowhere to play.
AudioListing<std::string> audio_outputs();

// The process ids of the streams that play sound (sink inputs that carry
// application.process.id), in the server's order; 0 and unreadable ids are
// left out, repeats kept.
AudioListing<std::uint32_t> audio_playing_pids();

}  // namespace qm::platform

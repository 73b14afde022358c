#pragma once
// The choices of the audio settings page: the microphones a recording can
// open, and the programs whose sound can be added as extra sources. Both
// read the system afresh on every call, keep no state, may run at the same
// time and never fail: a failing step gives a shorter list and a WARN.
// Text that is not UTF-8 is repaired (U+FFFD) before it reaches a reply.
#include <string>
#include <utility>
#include <vector>

#include "util/record_codec.h"

namespace qm::capture {

struct AudioInputDevice {
  std::string id;    // becomes the document's `micDevice`
  std::string name;  // as the server has it; the id when it is blank
  bool operator==(const AudioInputDevice&) const = default;
};
// {"id", "name"}
const record::Codec& codec_for(record::Tag<AudioInputDevice>);

// The capture sources that are not monitors of an output, sorted stably by
// the Unicode lowercase form of their name (compared as UTF-8 bytes). The
// default microphone is never an entry of its own: a null `micDevice` is.
std::vector<AudioInputDevice> audio_input_devices();

struct AudioProcessList {
  // [display name, program file name]: the product name (the window's
  // class) when it has one, else the file name; the file name is the
  // `exe` of an extra source.
  std::vector<std::pair<std::string, std::string>> processes;
  bool discord_running = false;
};

// The programs with a window, front to back, each once (its frontmost
// window), that play sound; every program with a window when no stream can
// be tied to a running process. The game ("deadlock.exe") and this program
// are never listed. `discord_running` is true while a program named
// "discord.exe" or "discord" (native Linux Discord) runs, window or not.
AudioProcessList audio_process_list();

}  // namespace qm::capture

#pragma once
// A benchmark that needs a desktop with sound (an X server, a window
// manager, a PulseAudio server) starts itself again inside the desktop
// harness when it runs outside one.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_dir.h"

namespace qm::bench {

// Returns only inside the harness, or when the harness cannot be started
// (false then).
inline bool in_desktop_harness(const char* harness, int argc, char** argv) {
  const char* audio = std::getenv("QM_AUDIO_SERVER");
  if (audio && std::string_view(audio) == "1") return true;
  std::vector<char*> args = {const_cast<char*>(harness), const_cast<char*>("--audio")};
  std::string self = platform::executable_path().string();
  args.push_back(self.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  return false;
}

}  // namespace qm::bench

#pragma once
// Benchmarks that record need the throw-away desktop with its sound server
// (scripts/with-desktop --audio). Outside it, a benchmark starts itself again
// inside one; inside, this returns and the benchmark goes on.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_dir.h"

namespace qm::bench {

inline bool inside_audio_desktop() {
  const char* audio = std::getenv("QM_AUDIO_SERVER");
  return audio && std::string_view(audio) == "1";
}

// Returns only when already inside, or when the harness cannot be started
// (false then).
inline bool enter_audio_desktop(const char* source_dir, int argc, char** argv) {
  if (inside_audio_desktop()) return true;
  std::string harness = std::string(source_dir) + "/scripts/with-desktop";
  std::string self = platform::executable_path().string();
  std::vector<char*> args = {harness.data(), const_cast<char*>("--audio"), self.data()};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  std::fprintf(stderr, "cannot start the desktop harness %s\n", harness.c_str());
  return false;
}

}  // namespace qm::bench

// Prints the capture folder as a fresh process resolves it. The desktop's
// user folders are read once per process, so each case of the folder rules
// runs in a process of its own, with the environment the test gives it.
#include <cstdio>

#include "capture/store/capture_settings.h"

int main() {
  std::printf("%s\n", qm::capture::capture_dir_resolve().c_str());
  return 0;
}

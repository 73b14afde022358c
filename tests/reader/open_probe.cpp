// Opens each pid given for reading, as the reader does, and prints one line
// each: "ok" or the error's display text, then the access-denied flag.
// Tests run it as another user.
#include <cstdio>
#include <cstdlib>

#include "platform/ptrace_access.h"
#include "reader/memory/process_memory.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    auto pid = static_cast<std::uint32_t>(std::strtoul(argv[i], nullptr, 10));
    auto opened = qm::reader::game_process_open_for_read(pid);
    std::string outcome = opened ? "ok" : qm::reader::reader_error_display(opened.error());
    std::printf("%s denied=%d\n", outcome.c_str(), qm::platform::game_access_denied() ? 1 : 0);
  }
  return 0;
}

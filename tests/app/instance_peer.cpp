// A stranger at the hand-over socket: connects straight to it (skipping the
// folder checks a launch of ours makes), sends a hand-over and reports
// whether the listener took it. Exit 0: refused; 1: taken; 2: no connection.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/instance_gate.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, argv[1], sizeof(address.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return 2;
  std::string bytes = qm::platform::handover_encode({{"prog", "quillmarsh-desktop://cb?token=from-a-stranger"}, "/"});
  (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  char receipt = 0;
  return ::read(fd, &receipt, 1) == 1 ? 1 : 0;
}

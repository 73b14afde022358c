#pragma once
// Who is at the other end of a TCP connection on this machine. Every local
// user reaches a loopback port from 127.0.0.1, so the address names no one;
// the kernel knows the user that owns the peer's socket.
#include <sys/types.h>

#include <optional>

namespace qm::platform {

// The user owning the other end of the connected IPv4 TCP socket `fd`, when
// that end is a socket of this machine the kernel will describe; nothing
// otherwise.
std::optional<uid_t> tcp_peer_user(int fd);

}  // namespace qm::platform

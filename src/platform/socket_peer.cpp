/*
 * Finds the user behind a local TCP connection. It reads both addresses of the connected socket,
 * then asks the kernel's socket diagnostics over netlink about the socket that has them the other
 * way round. A step that fails, or an answer of another type, gives nothing.
 */
#include "platform/socket_peer.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/owned_fd.h"

namespace qm::platform {

std::optional<uid_t> tcp_peer_user(int fd) {
  sockaddr_in ours{}, theirs{};
  socklen_t length = sizeof ours;
  // An IPv6 socket is turned away by its family, even when it carries an IPv4 connection in mapped
  // form.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ours), &length) != 0 || ours.sin_family != AF_INET)
    return std::nullopt;
  length = sizeof theirs;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&theirs), &length) != 0) return std::nullopt;

  OwnedFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!diag) return std::nullopt;
  // One exact lookup of the peer's socket: its own end is their address,
  // its far end ours.
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // Without a dump flag the kernel looks up the one socket named by the id instead of listing
  // many.
  ask.header.nlmsg_flags = NLM_F_REQUEST;
  ask.request.sdiag_family = AF_INET;
  ask.request.sdiag_protocol = IPPROTO_TCP;
  ask.request.idiag_states = ~0u;
  // Ports and addresses are copied unconverted, since sockaddr_in and the diagnostics id both hold
  // them in network byte order.
  ask.request.id.idiag_sport = theirs.sin_port;
  ask.request.id.idiag_dport = ours.sin_port;
  ask.request.id.idiag_src[0] = theirs.sin_addr.s_addr;
  ask.request.id.idiag_dst[0] = ours.sin_addr.s_addr;
  // A cookie would pin one particular socket; this value in both halves makes the kernel match by
  // addresses and ports alone.
  ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(diag.get(), &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return std::nullopt;

  alignas(nlmsghdr) char answer[8192];
  ssize_t got = ::recv(diag.get(), answer, sizeof answer, 0);
  if (got < 0) return std::nullopt;
  auto* header = reinterpret_cast<nlmsghdr*>(answer);
  int left = static_cast<int>(got);
  for (; NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // an error or the end
    // A message too short for the whole record is refused before its fields are read.
    if (header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
    const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    return static_cast<uid_t>(found->idiag_uid);
  }
  return std::nullopt;
}

}  // namespace qm::platform

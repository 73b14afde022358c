#pragma once
// The local-media scheme's files once more, over HTTP on the loopback
// interface. The web view's media engine (GStreamer) opens only http,
// https and blob addresses, so a <video> or <audio> element cannot play a
// qm-asset address, which pictures and fetches read fine. The same files
// are served here, under the same scope and with byte ranges, to whoever
// holds the base address: 127.0.0.1 on a port the system picks, below a
// prefix of 256 random bits that only a window holding the bridge learns
// (the `media_base_url` command).
//
// The port is open to every local user and to any web page's requests, so
// a request costs us little before it has shown the prefix: only GET and
// HEAD without a body, a header of at most a few kilobytes that must be
// complete within two seconds, the prefix and Host checked before anything
// is opened, one range at most, and a bounded number of connections per
// local user, the idle ones given up first.
#include <memory>
#include <string>

#include "shell/media_scheme.h"
#include "util/result.h"

namespace qm::shell {

class MediaHttp {
 public:
  // Binds 127.0.0.1 on a free port and starts serving on a thread of its own.
  static Result<std::unique_ptr<MediaHttp>> start(MediaScope scope);
  // Stops serving and waits for the listener to end.
  ~MediaHttp();
  MediaHttp(const MediaHttp&) = delete;
  MediaHttp& operator=(const MediaHttp&) = delete;

  // "http://127.0.0.1:<port>/<prefix>"; a file's address is this, "/" and
  // its absolute path percent-encoded as one component.
  const std::string& base() const;

  struct State;

 private:
  explicit MediaHttp(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qm::shell

#pragma once
// Where the interface's media engine reads local media from: the base
// address of the shell's loopback media server, when the program has one
// (see shell/media_http.h). The application lays the road in at start-up;
// without it the interface is told there is no base.
#include <functional>
#include <string>

#include "util/result.h"

namespace qm::capture {

struct MediaBase {
  std::function<Result<std::string>()> address;
};

}  // namespace qm::capture

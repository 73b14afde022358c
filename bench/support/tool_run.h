#pragma once
// Runs a command-line tool to its end with its output dropped; its error
// output is printed only when it fails, so a broken set-up says why.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace qm::bench {

inline bool tool_run(std::vector<std::string> argv) {
  auto child = platform::ChildProcess::spawn({std::move(argv), platform::Stdio::Null, platform::Stdio::Null,
                                              platform::Stdio::Pipe});
  if (!child) return false;
  auto output = child->collect();
  auto status = child->wait();
  if (!status || !status->success()) std::fprintf(stderr, "%s", output ? output->err.c_str() : "");
  return status && status->success();
}

}  // namespace qm::bench

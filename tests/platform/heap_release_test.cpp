// Memory freed by a worker thread goes back to the system, as after a
// recording whose threads handled frames of several megabytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/heap_release.h"

namespace qm::platform {
namespace {

long anonymous_resident_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
  return -1;
}

// Keeps the compiler from leaving out blocks that are written and freed.
void* volatile g_seen = nullptr;

void* touched_block(std::size_t bytes) {
  void* block = std::malloc(bytes);
  std::memset(block, 1, bytes);
  g_seen = block;
  return block;
}

TEST(HeapRelease, WhatAWorkerThreadFreedLeavesTheProcess) {
  heap_thresholds_keep();
  const long before = anonymous_resident_kb();
  ASSERT_GT(before, 0);
  std::thread([] {
    // One frame-sized block, then a few smaller buffers, all freed.
    std::free(touched_block(4u << 20));
    std::vector<void*> buffers;
    for (int i = 0; i < 6; ++i) buffers.push_back(touched_block(1u << 20));
    for (void* buffer : buffers) std::free(buffer);
  }).join();
  (void)heap_release();
  EXPECT_LT(anonymous_resident_kb() - before, 1024);
}

}  // namespace
}  // namespace qm::platform

#pragma once
// What every fuzz target of the reader provides: the libFuzzer entry point
// and a few well-formed inputs to start mutating from.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace qm::fuzz {

std::vector<std::vector<std::uint8_t>> seed_inputs();

// Stops the run loudly: a broken invariant is a finding like a crash.
[[noreturn]] inline void invariant_failed(const char* what) {
  std::fprintf(stderr, "fuzz: invariant broken: %s\n", what);
  std::abort();
}

}  // namespace qm::fuzz

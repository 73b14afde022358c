#pragma once
// The fake game for a benchmark: started with the benchmark's layout and
// opened for reading as the reader opens the game. Where the machine
// forbids reading another process the benchmark is skipped, not failed.
#include <cstdio>
#include <optional>

#include "fake_game/fake_game.h"
#include "platform/ptrace_access.h"
#include "reader/memory/process_memory.h"

namespace qm::bench {

struct BenchGame {
  std::optional<fake_game::FakeGame> game;
  std::optional<reader::ProcessMemory> memory;
  int exit_code = 0;  // what main returns when there is no memory to read
};

inline BenchGame bench_game_start(const fake_game::Layout& layout) {
  BenchGame bench;
  auto game = fake_game::FakeGame::start(layout);
  if (!game) {
    std::fprintf(stderr, "cannot start the fake game: %s\n", game.error().c_str());
    bench.exit_code = 1;
    return bench;
  }
  auto memory = reader::game_process_open_for_read(static_cast<std::uint32_t>(game->pid()));
  if (!memory && platform::game_access_denied()) {
    std::printf("skipped: %s\n", fake_game::reading_forbidden_reason().c_str());
    return bench;
  }
  if (!memory) {
    std::fprintf(stderr, "cannot read the fake game: %s\n", reader::reader_error_display(memory.error()).c_str());
    bench.exit_code = 1;
    return bench;
  }
  bench.game.emplace(std::move(*game));
  bench.memory.emplace(std::move(*memory));
  return bench;
}

}  // namespace qm::bench

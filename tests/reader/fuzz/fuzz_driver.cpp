// A small mutation driver for builds without libFuzzer: runs the seeds, then
// random mutations of them and of earlier mutants, for a bounded number of
// runs and seconds. Any allocation beyond the cap aborts the run, so a size
// read from the input can never turn into an unbounded allocation unnoticed.
//
//   driver [--runs N] [--seconds S] [--write-seeds DIR] [input files...]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace {

// No single allocation of a target may exceed this for inputs of the sizes
// the driver makes (at most 64 KiB).
constexpr std::size_t kAllocationCap = 96u << 20;

void* checked_alloc(std::size_t size) {
  if (size > kAllocationCap) {
    std::fprintf(stderr, "fuzz: allocation of %zu bytes exceeds the cap\n", size);
    std::abort();
  }
  void* p = std::malloc(size ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

using Input = std::vector<std::uint8_t>;

class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : rng_(seed) {}

  Input mutate(const Input& base, const Input& other) {
    Input out = base;
    const int steps = 1 + static_cast<int>(pick(0, 3));
    for (int i = 0; i < steps; ++i) step(out, other);
    if (out.size() > 65536) out.resize(65536);
    return out;
  }

 private:
  std::size_t pick(std::size_t lo, std::size_t hi) { return std::uniform_int_distribution<std::size_t>(lo, hi)(rng_); }

  void step(Input& data, const Input& other) {
    static const std::uint8_t interesting[] = {0x00, 0x01, 0x02, 0x7F, 0x80, 0xFF, 0x0B, 0x0C, 0x12, 0x08, 0x22};
    const std::size_t n = data.size();
    switch (pick(0, 7)) {
      case 0:  // flip a bit
        if (n) data[pick(0, n - 1)] ^= static_cast<std::uint8_t>(1u << pick(0, 7));
        break;
      case 1:  // a byte that means something on the wire
        if (n) data[pick(0, n - 1)] = interesting[pick(0, std::size(interesting) - 1)];
        break;
      case 2:  // insert random bytes
        data.insert(data.begin() + static_cast<long>(pick(0, n)), pick(1, 8), static_cast<std::uint8_t>(pick(0, 255)));
        break;
      case 3:  // erase a range
        if (n) {
          const std::size_t at = pick(0, n - 1);
          data.erase(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(std::min(n, at + pick(1, 16))));
        }
        break;
      case 4:  // repeat a chunk
        if (n) {
          const std::size_t at = pick(0, n - 1), len = std::min(n - at, pick(1, 32));
          Input chunk(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + len));
          data.insert(data.begin() + static_cast<long>(pick(0, n)), chunk.begin(), chunk.end());
        }
        break;
      case 5:  // splice in part of another input
        if (!other.empty()) {
          const std::size_t at = pick(0, other.size() - 1), len = std::min(other.size() - at, pick(1, 64));
          data.insert(data.begin() + static_cast<long>(pick(0, n)), other.begin() + static_cast<long>(at),
                      other.begin() + static_cast<long>(at + len));
        }
        break;
      case 6:  // a large varint somewhere (lengths, counts, sizes)
        if (n) {
          const std::size_t at = pick(0, n - 1);
          std::uint64_t v = std::uint64_t{1} << pick(7, 63);
          Input bytes;
          while (v >= 0x80) bytes.push_back(static_cast<std::uint8_t>(v | 0x80)), v >>= 7;
          bytes.push_back(static_cast<std::uint8_t>(v));
          data.insert(data.begin() + static_cast<long>(at), bytes.begin(), bytes.end());
        }
        break;
      default:  // truncate
        if (n) data.resize(pick(0, n - 1));
    }
  }

  std::mt19937_64 rng_;
};

Input read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Input(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

void* operator new(std::size_t size) { return checked_alloc(size); }
void* operator new[](std::size_t size) { return checked_alloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
  long runs = 20000;
  double seconds = 20;
  std::vector<Input> corpus = qm::fuzz::seed_inputs();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::atol(argv[++i]);
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--write-seeds" && i + 1 < argc) {
      const std::filesystem::path dir = argv[++i];
      std::filesystem::create_directories(dir);
      for (std::size_t k = 0; k < corpus.size(); ++k) {
        std::ofstream out(dir / ("seed-" + std::to_string(k)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(corpus[k].data()), static_cast<std::streamsize>(corpus[k].size()));
      }
      return 0;
    } else {
      corpus.push_back(read_file(arg));
    }
  }
  for (const Input& input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());

  // Mutants join the pool now and then, so mutations build on each other.
  Mutator mutator(0x5eed);
  std::vector<Input> pool = corpus;
  std::mt19937_64 choose(1);
  const auto start = std::chrono::steady_clock::now();
  long done = 0;
  for (; done < runs; ++done) {
    if ((done & 255) == 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds) break;
    const Input& base = pool[choose() % pool.size()];
    const Input& other = pool[choose() % pool.size()];
    Input input = mutator.mutate(base, other);
    LLVMFuzzerTestOneInput(input.data(), input.size());
    if (choose() % 16 == 0 && pool.size() < 4096) pool.push_back(std::move(input));
  }
  std::printf("fuzz: %zu seeds, %ld mutated runs, no failure\n", corpus.size(), done);
  return 0;
}

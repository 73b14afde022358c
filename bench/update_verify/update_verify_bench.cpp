// What checking a release costs. Verifying a 200 MB archive against its
// minisign signature next to BLAKE2b-512 of the same bytes (the hash the
// signature covers), measured in the same run; and the memory a staged
// download takes next to the archive's size: it streams, so the peak stays
// flat however large the archive.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include <httplib.h>

#include "support/scoped_env.h"
#include "updater/facility/self_updater.h"
#include "updater/release_signer.h"

namespace {

using namespace qm;
using namespace qm::updater;

constexpr std::size_t kArchiveBytes = 200'000'000;
// Both benchmarks feed the archive in pieces of 1 MiB, so the size of the calls does not favour
// either side.
constexpr std::size_t kPiece = 1 << 20;
constexpr double kMaxVerifyRatio = 1.1;
// 32768 KiB, that is 32 MiB: about a sixth of the archive, so a download that held it whole would
// miss the target.
constexpr long kMaxExtraRssKiB = 32 * 1024;

struct Fixture {
  test::SigningKey key;
  std::string archive;
  std::string signature_file;
  Fixture() : archive(kArchiveBytes, '\0') {
    // The random bytes are written before signing, since the signature covers the final content of
    // the archive.
    randombytes_buf(archive.data(), archive.size());
    signature_file = key.sign(archive);
  }
};

Fixture& fixture() {
  // Never deleted, so the one archive is shared by both benchmarks and the download check, which
  // empties it and therefore has to come last.
  static Fixture* f = new Fixture();
  return *f;
}

std::span<const unsigned char> piece(const std::string& bytes, std::size_t at) {
  // A view into the string, not a copy. `at` must not pass the size, or the unsigned subtraction
  // wraps. Of 200,000,000 bytes the first 190 pieces are full and the last, at 199,229,440, has
  // 770,560.
  return {reinterpret_cast<const unsigned char*>(bytes.data()) + at, std::min(kPiece, bytes.size() - at)};
}

void BM_VerifyArchive(benchmark::State& state) {
  Fixture& f = fixture();
  // Key and signature are parsed once, outside the timed loop; what is timed is starting the
  // verifier, hashing and the final check.
  auto key = *minisign_public_key_parse(f.key.public_file());
  auto signature = *minisign_signature_parse(f.signature_file);
  for (auto _ : state) {
    auto verifier = MinisignVerifier::start(key, signature);
    for (std::size_t at = 0; at < f.archive.size(); at += kPiece) verifier->update(piece(f.archive, at));
    if (!verifier->finish()) state.SkipWithError("the archive did not verify");
  }
}

void BM_Blake2b512Reference(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    crypto_generichash_state hash;
    // No key and the longest digest, 64 bytes, make this plain BLAKE2b-512.
    crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES_MAX);
    for (std::size_t at = 0; at < f.archive.size(); at += kPiece) {
      auto p = piece(f.archive, at);
      crypto_generichash_update(&hash, p.data(), p.size());
    }
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&hash, digest.data(), digest.size());
    // Keeps the compiler from dropping the hash as unused.
    benchmark::DoNotOptimize(digest);
  }
}

BENCHMARK(BM_VerifyArchive)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();
BENCHMARK(BM_Blake2b512Reference)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

// Keeps the fastest repetition of each, for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Repetitions also bring aggregate rows such as mean and median, which must not count as
      // runs.
      if (run.run_type != Run::RT_Iteration) continue;
      double& best = best_[run.run_name.function_name];
      double time = run.GetAdjustedRealTime();
      // A new map entry starts at 0, which stands for no time yet. Runs of 210, 205 and 208 ms
      // leave 205.
      if (best == 0 || time < best) best = time;
    }
  }
  double ratio() { return best_["BM_VerifyArchive"] / best_["BM_Blake2b512Reference"]; }

 private:
  std::map<std::string, double> best_;
};

long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field)) return std::stol(line.substr(std::strlen(field)));
  // The callers pass the name with its colon, so `stol` starts at the padding, skips it and stops
  // before the unit.
  return -1;
}

// Serves one archive from disk in 64 KiB pieces, so the server adds no copy
// of it to the process either.
bool staged_download_stays_flat() {
  test::TempDir dir;
  Fixture& f = fixture();
  std::filesystem::path source = dir / "release.tar.gz";
  std::ofstream(source, std::ios::binary).write(f.archive.data(), static_cast<std::streamsize>(f.archive.size()));
  // Signature and public key are taken while the fixture is whole; the archive itself is then read
  // from the file on disk.
  std::string feed_signature = test::base64(f.signature_file);
  std::string pubkey = f.key.pubkey_setting();
  // The archive in memory is the benchmark's own; it is gone before the
  // download starts.
  std::string().swap(f.archive);
  // Hands freed heap pages back to the system, so they do not swell the resident size the download
  // is measured from.
  malloc_trim(0);

  httplib::Server server;
  // The port is bound before the server thread starts, so the address below is known and free of
  // clashes with other programs.
  int port = server.bind_to_any_port("127.0.0.1");
  server.Get("/release.tar.gz", [&](const httplib::Request&, httplib::Response& res) {
    // Each request opens its own descriptor, which the last callback closes when the response is
    // done.
    int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    res.set_content_provider(
        kArchiveBytes, "application/gzip",
        [fd](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          char buffer[64 * 1024];
          // `pread` takes the offset given and keeps no file position. The smaller of `length` and
          // the buffer ends the last piece at the archive's end; a read of nothing or an error
          // returns false and breaks off the transfer.
          ssize_t n = ::pread(fd, buffer, std::min(length, sizeof buffer), static_cast<off_t>(offset));
          return n > 0 && sink.write(buffer, static_cast<std::size_t>(n));
        },
        [fd](bool) { ::close(fd); });
  });
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::string origin = "http://127.0.0.1:" + std::to_string(port);
  UpdaterBuilder builder({{origin + "/latest.json"}, pubkey}, "1.0.4");
  auto updater = builder.build();
  std::filesystem::path staging = dir / "updates";
  ::mkdir(staging.c_str(), 0700);
  // The release is filled in by hand: the server has a route for the archive only, none for
  // `latest.json`.
  Release release{*context::semver_parse("1.0.5"), *context::semver_parse("1.0.4"), std::nullopt, std::nullopt,
                  origin + "/release.tar.gz", feed_signature};

  // Resets the peak (VmHWM) to the present size.
  std::ofstream clear_refs("/proc/self/clear_refs");
  // The flush sends the write to the kernel at once, so the next line sees whether it, or the
  // opening of the file, failed.
  clear_refs << "5" << std::flush;
  bool reset = static_cast<bool>(clear_refs);
  clear_refs.close();
  // Read after the reset and just before the download, so the difference to the peak is what the
  // download added.
  long start = status_kib("VmRSS:");
  auto staged = updater->download(release, staging, {});
  long peak = status_kib("VmHWM:");
  // Stopping the server lets its thread return. Both steps come before the early return below,
  // because destroying a thread that was not joined terminates the program.
  server.stop();
  thread.join();
  if (!staged) {
    std::printf("staged download failed: %s\n", staged.error().message.c_str());
    return false;
  }
  long extra = peak - start;
  // The share turns KiB into bytes first: 8192 KiB extra is 8,388,608 of 200,000,000 bytes,
  // printed as 0.042.
  std::printf("staged download of %zu MB: RSS %ld KiB at the start, peak %ld KiB (+%ld KiB, %.3f of the archive)%s\n",
              kArchiveBytes / 1'000'000, start, peak, extra, extra * 1024.0 / kArchiveBytes,
              reset ? "" : " [peak not reset: includes earlier use]");
  std::printf("target: at most +%ld KiB\n", kMaxExtraRssKiB);
  return extra <= kMaxExtraRssKiB;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double ratio = reporter.ratio();
  std::printf("ratio: verifying takes %.3fx the time of BLAKE2b-512 over the same bytes (target: at most %.1f)\n",
              ratio, kMaxVerifyRatio);
  // Runs after the benchmarks, which need the archive in memory, and whatever the ratio was, so
  // both results are always printed.
  bool flat = staged_download_stays_flat();
  // The exit code is 0 only when both targets are met, so a script can act on it.
  return ratio <= kMaxVerifyRatio && flat ? 0 : 1;
}

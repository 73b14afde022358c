// The backfill of a 12-player match with paths from a replay service on
// loopback, zstd and bzip2: its decompression against the codec's library
// alone decompressing the same body in one call (goal: at most 1.1x), the
// whole backfill against its decompression alone (goal: at most 2x), and
// the backfill's other steps on their own; and the salvage scan over random
// bytes in MB/s.
#include <benchmark/benchmark.h>
#include <bzlib.h>
#include <zstd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "fake_http_server.h"
#include "replay/demo_writer.h"
#include "reader/metadata/cache_files.h"
#include "reader/metadata/enrich_record.h"
#include "reader/metadata/gzip.h"
#include "reader/metadata/meta_backfill.h"
#include "reader/metadata/meta_download.h"
#include "reader/metadata/meta_salvage.h"
#include "reader/protoobj/match_metadata_ops.h"
#include "support/fastest_runs.h"

namespace {

using qm::reader::CMsgMatchMetaDataContents;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kMatch = 31415926;
constexpr std::size_t kSalvageBytes = 100u << 20;

// A whole match: 12 players with 30 items and 40 stats samples each, and a
// path of 6000 samples a player.
Bytes match_contents() {
  std::mt19937 rng(7);
  CMsgMatchMetaDataContents contents;
  auto& info = contents.match_info.emplace();
  info.match_id = kMatch;
  info.duration_s = 2400;
  auto& paths = info.match_paths.emplace();
  for (std::uint32_t slot = 0; slot < 12; ++slot) {
    auto& player = info.players.emplace_back();
    player.account_id = 100000 + slot;
    player.hero_id = 1 + slot;
    for (std::uint32_t i = 0; i < 30; ++i) player.items.push_back({.game_time_s = 80 * i, .item_id = rng()});
    for (std::uint32_t i = 0; i < 40; ++i) player.stats.push_back({.time_stamp_s = 60 * i, .net_worth = 500 * i});
    auto& path = paths.paths.emplace_back();
    path.player_slot = slot;
    // Players walk: each sample a small step from the last.
    std::uint32_t x = 8000, y = 8000, health = 100;
    for (int i = 0; i < 6000; ++i) {
      x = (x + rng() % 64 - 31) % 16384;
      y = (y + rng() % 64 - 31) % 16384;
      health = rng() % 20 == 0 ? rng() % 101 : health;
      path.x_pos.push_back(x);
      path.y_pos.push_back(y);
      path.health.push_back(health);
      path.combat_type.push_back(static_cast<int>(rng() % 50 == 0));
      path.move_type.push_back(static_cast<int>(rng() % 4));
    }
  }
  return qm::reader::match_metadata_encode_contents(contents);
}

struct World {
  qm::testing::FakeHttpServer server;
  std::filesystem::path root;
  Bytes contents = match_contents();
  Bytes zstd = qm::fixture::zstd_compress(contents);
  Bytes bzip2 = qm::fixture::bzip2_compress(contents);
  std::string path = "/1422450/31415926_777.meta.bz2";

  World() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-bench-meta.XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    ::setenv("LOCALAPPDATA", root.c_str(), 1);
    ::setenv("QUILLMARSH_REPLAY_HOST", ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1);
    (void)qm::reader::salts_enrich_write(kMatch, qm::reader::salts_json(qm::reader::SaltsRecord{3, 777, 888, 1, 5, 6}, kMatch));
    std::printf("match: %zu bytes, zstd %zu, bzip2 %zu\n", contents.size(), zstd.size(), bzip2.size());
  }
  ~World() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  const Bytes& body(bool use_zstd) const { return use_zstd ? zstd : bzip2; }
};

World& world() {
  static World* const instance = new World();
  return *instance;
}

void backfill(benchmark::State& state, bool use_zstd) {
  World& w = world();
  const Bytes& body = w.body(use_zstd);
  w.server.reply(w.path, 200, std::string(body.begin(), body.end()), "application/octet-stream");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(qm::reader::metadata_cache_dir() / qm::reader::metadata_pb_file(kMatch));
    state.ResumeTiming();
    if (!qm::reader::meta_fetch_backfill(kMatch)) state.SkipWithError("the backfill stored nothing");
  }
}


// The decompression step of the backfill over its streaming sources.
void decompress(benchmark::State& state, bool use_zstd) {
  const Bytes& body = world().body(use_zstd);
  for (auto _ : state) {
    auto out = qm::reader::meta_decompress(body);
    if (!out || out->size() != world().contents.size()) state.SkipWithError("decompression failed");
  }
}


// The codec's library alone, in one call into a new buffer of the known
// size, as a caller that holds the whole body would do it.
void library(benchmark::State& state, bool use_zstd) {
  const Bytes& body = world().body(use_zstd);
  for (auto _ : state) {
    qm::reader::ByteBuffer out(world().contents.size());
    bool ok;
    if (use_zstd) {
      ok = ZSTD_decompress(out.data(), out.size(), body.data(), body.size()) == out.size();
    } else {
      unsigned size = static_cast<unsigned>(out.size());
      ok = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &size,
                                      const_cast<char*>(reinterpret_cast<const char*>(body.data())),
                                      static_cast<unsigned>(body.size()), 0, 0) == BZ_OK;
    }
    if (!ok) state.SkipWithError("library decompression failed");
    benchmark::DoNotOptimize(out.data());
  }
}
// The backfill's own steps after the decompression, over the same match:
// what it does with the bytes, and the gzip at level 9 its cache file is
// written with.
void BM_StepDecodeEncodeCheck(benchmark::State& state) {
  const Bytes& contents = world().contents;
  for (auto _ : state) {
    auto decoded = qm::reader::match_metadata_decode(contents);
    if (!decoded) state.SkipWithError("decode failed");
    const Bytes bytes = qm::reader::match_metadata_encode_contents(*decoded);
    if (!qm::reader::match_metadata_validate(bytes) || !qm::reader::match_metadata_has_paths(bytes))
      state.SkipWithError("the checks failed");
  }
}
BENCHMARK(BM_StepDecodeEncodeCheck)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->UseRealTime();

void BM_StepGzip9(benchmark::State& state) {
  const Bytes& contents = world().contents;
  for (auto _ : state) {
    auto compressed = qm::reader::gzip_compress(contents, 9);
    if (!compressed) state.SkipWithError("gzip failed");
  }
}
BENCHMARK(BM_StepGzip9)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->UseRealTime();

#define QM_CODEC_BENCH(name, body, use_zstd)                           \
  void name(benchmark::State& state) { body(state, use_zstd); }        \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->UseRealTime()
QM_CODEC_BENCH(BM_BackfillZstd, backfill, true);
QM_CODEC_BENCH(BM_DecompressZstd, decompress, true);
QM_CODEC_BENCH(BM_LibraryZstd, library, true);
QM_CODEC_BENCH(BM_BackfillBzip2, backfill, false);
QM_CODEC_BENCH(BM_DecompressBzip2, decompress, false);
QM_CODEC_BENCH(BM_LibraryBzip2, library, false);

const Bytes& random_bytes() {
  // Random bytes, then the match as a field-1 payload: finding it shows the
  // scan got through all of them within its work bound.
  static const Bytes bytes = [] {
    const Bytes& contents = world().contents;
    Bytes out(kSalvageBytes - contents.size() - 4);
    std::mt19937_64 rng(11);
    for (std::size_t i = 0; i + 8 <= out.size(); i += 8) {
      const std::uint64_t word = rng();
      std::memcpy(out.data() + i, &word, 8);
    }
    std::uint8_t head[11] = {0x0A};
    out.insert(out.end(), head, qm::reader::put_varint(head + 1, contents.size()));
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
  }();
  return bytes;
}

// A real match inside a wrapper message: the salvage must find it within its
// work bound.
void BM_SalvageWrapped(benchmark::State& state) {
  const Bytes& contents = world().contents;
  Bytes wrapped{0x1A};
  std::uint8_t varint[10];
  wrapped.insert(wrapped.end(), varint, qm::reader::put_varint(varint, contents.size()));
  wrapped.insert(wrapped.end(), contents.begin(), contents.end());
  for (auto _ : state) {
    if (!qm::reader::metadata_salvage(wrapped, kMatch)) state.SkipWithError("the wrapped match was not found");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * wrapped.size()));
}
BENCHMARK(BM_SalvageWrapped)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

void BM_SalvageRandom(benchmark::State& state) {
  const Bytes& bytes = random_bytes();
  for (auto _ : state) {
    if (!qm::reader::metadata_salvage(bytes, kMatch)) state.SkipWithError("the match after the noise was not found");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SalvageRandom)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qm::bench::initialize_interleaved(argc, argv);
  world();
  random_bytes();
  qm::bench::FastestReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& fastest = reporter.fastest;
  for (const char* codec : {"Zstd", "Bzip2"}) {
    const double backfill = fastest[std::string("BM_Backfill") + codec];
    const double ours = fastest[std::string("BM_Decompress") + codec];
    const double library = fastest[std::string("BM_Library") + codec];
    if (backfill <= 0 || ours <= 0 || library <= 0) continue;
    std::printf("%s: backfill %.1f ms, its decompression %.1f ms, the library alone %.1f ms\n", codec, backfill, ours,
                library);
    std::printf("ratio (%s): decompression takes %.2fx the library's time (target: at most 1.1); the whole "
                "backfill %.2fx the decompression alone (target: at most 2)\n",
                codec, ours / library, backfill / ours);
  }
  if (const double steps = fastest["BM_StepDecodeEncodeCheck"], gzip = fastest["BM_StepGzip9"]; steps > 0 && gzip > 0)
    std::printf("of the backfill: decode, re-encode and checks %.1f ms; gzip at level 9 of the cache file %.1f ms\n",
                steps, gzip);
  if (const double wrapped = fastest["BM_SalvageWrapped"]; wrapped > 0)
    std::printf("salvage of the match inside a wrapper: %.1f ms\n", wrapped);
  if (const double salvage = fastest["BM_SalvageRandom"]; salvage > 0)
    std::printf("salvage over %zu MB of random bytes: %.0f ms, %.0f MB/s\n", kSalvageBytes >> 20, salvage,
                (kSalvageBytes / 1e6) / (salvage / 1e3));
  benchmark::Shutdown();
  return 0;
}

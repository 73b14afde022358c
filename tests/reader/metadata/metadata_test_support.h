/*
 * Constructing a CacheFolder points LOCALAPPDATA at a temporary directory, and its helpers work on
 * the cache directory beneath that root, so a test can plant a file, run the code and inspect what
 * it left. The message helpers form a chain: sample_match builds contents, encoded serialises
 * them, and gzipped compresses the bytes into the string that put accepts. The folder object has
 * to exist before the tested code looks the variable up.
 */
#pragma once
// A fresh data folder for each test (through LOCALAPPDATA), reads of its
// cache files as bytes, and match metadata messages to store and serve.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "reader/metadata/gzip.h"
#include "reader/protoobj/match_metadata_ops.h"
#include "support/scoped_env.h"

namespace qm::reader::test {

using Bytes = std::vector<std::uint8_t>;

class CacheFolder {
 public:
  CacheFolder() : env_("LOCALAPPDATA", root_.path().string()) {}

  std::filesystem::path dir() const { return root_.path() / "quillmarsh-companion" / "metadata_cache"; }
  // A file that cannot be opened gives nullopt, while an empty one gives an empty string, so a
  // test can tell the two apart.
  std::optional<std::string> file(const std::string& name) const {
    std::ifstream in(dir() / name, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The temporary stream closes at the end of its statement, so the bytes are written out before
  // put returns; an existing file of that name is replaced.
  void put(const std::string& name, const std::string& bytes) const {
    std::filesystem::create_directories(dir());
    std::ofstream(dir() / name, std::ios::binary) << bytes;
  }
  // The check comes first because iterating a directory that does not exist throws.
  std::size_t file_count() const {
    if (!std::filesystem::exists(dir())) return 0;
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir()), {}));
  }

 private:
  // Declared before env_ because members are built in declaration order and env_ takes its value
  // from root_.path().
  qm::test::TempDir root_;
  qm::test::ScopedEnv env_;
};

inline std::string as_text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
inline Bytes as_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A match with `players` players, each with `items` items and one stats
// sample; with paths, one player's path holds three x samples.
inline CMsgMatchMetaDataContents sample_match(std::uint64_t match_id, unsigned players, bool paths,
                                              unsigned items = 2) {
  CMsgMatchMetaDataContents contents;
  auto& info = contents.match_info.emplace();
  info.match_id = match_id;
  info.duration_s = 1834;
  info.winning_team = 1;
  info.game_mode = 1;
  for (unsigned slot = 0; slot < players; ++slot) {
    auto& player = info.players.emplace_back();
    player.account_id = 1000 + slot;
    player.player_slot = slot;
    player.team = static_cast<int>(slot % 2);
    player.hero_id = 1 + slot;
    player.kills = slot;
    for (unsigned i = 0; i < items; ++i) player.items.push_back({.game_time_s = 60 * i, .item_id = 0xCAFE0000u + i});
    player.stats.emplace_back().net_worth = 500 * slot;
  }
  if (paths) {
    auto& path = info.match_paths.emplace().paths.emplace_back();
    path.player_slot = 0;
    path.x_pos = {10, 20, 30};
    path.y_pos = {1, 2, 3};
  }
  return contents;
}

inline Bytes encoded(const CMsgMatchMetaDataContents& contents) { return match_metadata_encode_contents(contents); }

inline std::string gzipped(const Bytes& bytes) { return as_text(gzip_compress(bytes).value()); }

}  // namespace qm::reader::test

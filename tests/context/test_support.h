/*
 * Gives the tests expected values worked out apart from the store: libsodium computes the hashes
 * and the Brotli encoder makes the streams. OwnedTable packs such streams into one blob, orders
 * them with phf_build and exposes an AssetTable that points into its own members, so it must
 * outlive any store that reads the table.
 */
#pragma once
// Helpers shared by the context tests: the interface's build folder, file
// reading, hashing and a small asset table made on the spot.
#include <brotli/encode.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "context/asset_store.h"
#include "context/phf.h"

namespace qm::context::testing {

inline std::filesystem::path dist_dir() { return std::filesystem::path(QM_SOURCE_DIR) / "webui" / "dist"; }

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The quotes are part of the policy's source syntax. The 32-byte digest becomes 44 padded base64
// characters, and the buffer has room for the closing null that the string conversion stops at.
inline std::string csp_sha256(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

inline std::string brotli(std::string_view plain) {
  // Serves twice: it goes in as the room available and comes back as the length written, to which
  // the string is then cut.
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  std::string out(size, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                        reinterpret_cast<const uint8_t*>(plain.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// A table over streams given as they are stored (already compressed).
class OwnedTable {
 public:
  OwnedTable(std::map<std::string, std::string> stored, std::vector<std::string> global_hashes = {})
      : hashes_(std::move(global_hashes)) {
    for (auto& [key, bytes] : stored) {
      keys_.push_back(key);
      offsets_.emplace_back(blob_.size(), bytes.size());
      blob_ += bytes;
    }
    // Views are taken only once keys_ is full, since a growing vector moves its strings. The map
    // has already ruled out duplicate keys, on which phf_build would fail.
    std::vector<std::string_view> views(keys_.begin(), keys_.end());
    layout_ = *phf_build(views);
    // Entry s must hold the key that hashes to slot s, so the slots follow the layout's order and
    // not the map's.
    for (auto index : layout_.slot_to_key)
      slots_.push_back({keys_[index], static_cast<std::uint32_t>(offsets_[index].first),
                        static_cast<std::uint32_t>(offsets_[index].second)});
    for (const auto& h : hashes_) hash_views_.push_back(h);
    table_ = {layout_.seed, layout_.displacements, slots_, reinterpret_cast<const std::uint8_t*>(blob_.data()),
              hash_views_, {}};
  }
  // A copied table would still point into the first object's members.
  OwnedTable(const OwnedTable&) = delete;
  const AssetTable& table() const { return table_; }

 private:
  std::vector<std::string> keys_;
  std::vector<std::pair<std::size_t, std::size_t>> offsets_;
  std::string blob_;
  std::vector<std::string> hashes_;
  std::vector<std::string_view> hash_views_;
  PhfLayout layout_;
  std::vector<AssetSlot> slots_;
  AssetTable table_;
};

}  // namespace qm::context::testing

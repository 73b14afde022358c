#pragma once
// The interface's files, compiled into the program: each one an independent
// Brotli stream keyed by its URL path, found through a static perfect hash
// and decompressed anew on every request. Nothing is cached and nothing
// touches the disk.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/phf.h"

namespace qm::context {

struct AssetSlot {
  std::string_view key;  // "/index.html", "/assets/index-….js"
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct PageScriptHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

// The three static parts: the file map, the hashes of every script file of
// the build, and each HTML page's inline-script hashes.
struct AssetTable {
  std::uint64_t seed = 0;
  std::span<const PhfDisplacement> displacements;
  std::span<const AssetSlot> slots;  // in slot order
  const std::uint8_t* blob = nullptr;
  std::span<const std::string_view> global_script_hashes;
  std::span<const PageScriptHashes> pages;
};

class EmbeddedAssetStore {
 public:
  explicit EmbeddedAssetStore(const AssetTable& table) : table_(&table) {}

  // Called once when the application starts; this table needs nothing.
  void setup() const {}
  // The file's bytes, or nothing when the key is unknown or its stream does
  // not decompress.
  std::optional<std::string> get(std::string_view key) const;
  // Every key with its stored (compressed) bytes.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> iterate() const;
  // The global script hashes, then the page's inline-script hashes.
  std::vector<std::string> script_hashes(std::string_view page) const;
  std::size_t size() const { return table_->slots.size(); }

 private:
  const AssetSlot* find(std::string_view key) const;
  const AssetTable* table_;
};

// The table the build linked into this program.
const AssetTable& embedded_asset_table();

// One complete Brotli stream into its bytes, through 4 KiB buffers.
std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace qm::context

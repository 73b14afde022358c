#include <gtest/gtest.h>

#include <set>

#include "context/asset_store.h"
#include "context/context.h"
#include "test_support.h"

namespace qm::context {
namespace {

using testing::brotli;
using testing::csp_sha256;
using testing::dist_dir;
using testing::OwnedTable;
using testing::read_file;

std::map<std::string, std::string> dist_files() {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dist_dir()))
    if (entry.is_regular_file())
      files["/" + std::filesystem::relative(entry.path(), dist_dir()).generic_string()] = read_file(entry.path());
  return files;
}

TEST(EmbeddedAssets, EveryBuiltFileRoundTripsByteForByte) {
  auto files = dist_files();
  ASSERT_FALSE(files.empty()) << "the interface was not built into " << dist_dir();
  EmbeddedAssetStore store = embedded_asset_store();
  EXPECT_EQ(store.size(), files.size());
  for (const auto& [key, bytes] : files) {
    auto served = store.get(key);
    ASSERT_TRUE(served) << key;
    EXPECT_TRUE(*served == bytes) << key << " differs from the built file";
  }
  std::set<std::string> iterated;
  for (const auto& [key, stored] : store.iterate()) {
    iterated.emplace(key);
    EXPECT_FALSE(stored.empty()) << key;
  }
  std::set<std::string> expected;
  for (const auto& [key, bytes] : files) expected.insert(key);
  EXPECT_EQ(iterated, expected);
}

TEST(EmbeddedAssets, HoldsOneBundleOneWorkerOneStylesheetAndTheFixedFiles) {
  EmbeddedAssetStore store = embedded_asset_store();
  int bundles = 0, workers = 0, stylesheets = 0, fonts = 0;
  for (const auto& [key, stored] : store.iterate()) {
    std::string k(key);
    if (k.starts_with("/assets/index-") && k.ends_with(".js")) ++bundles;
    if (k.starts_with("/assets/heroPortraitWorker-") && k.ends_with(".js")) ++workers;
    if (k.ends_with(".css")) ++stylesheets;
    if (k.ends_with(".woff") || k.ends_with(".woff2")) ++fonts;
  }
  EXPECT_EQ(bundles, 1);
  EXPECT_EQ(workers, 1);
  EXPECT_EQ(stylesheets, 1);
  EXPECT_EQ(fonts, 174);
  for (const char* key : {"/index.html", "/favicon.png", "/qm-desktop-companion-logo.svg",
                          "/images/skyline-background-optimized.webp", "/match-tracker.webp",
                          "/images/items/tooltip_bg_weapon.webp", "/images/items/tooltip_bg_vitality.webp",
                          "/images/items/tooltip_bg_spirit.webp", "/watermark.png", "/sounds/quest-lock-pop.ogg",
                          "/sounds/quest-essence-jingle.ogg", "/sounds/LICENSE-audio.txt"}) {
    EXPECT_TRUE(store.get(key)) << key;
  }
}

TEST(EmbeddedAssets, ScriptHashesAreTheServedScriptsWorkerFirst) {
  EmbeddedAssetStore store = embedded_asset_store();
  std::string worker, bundle;
  for (const auto& [key, stored] : store.iterate()) {
    std::string k(key);
    if (k.starts_with("/assets/heroPortraitWorker-")) worker = k;
    else if (k.starts_with("/assets/index-") && k.ends_with(".js")) bundle = k;
  }
  ASSERT_FALSE(worker.empty());
  ASSERT_FALSE(bundle.empty());
  std::vector<std::string> expected{csp_sha256(*store.get(worker)), csp_sha256(*store.get(bundle))};
  EXPECT_EQ(store.script_hashes("/index.html"), expected);
  EXPECT_EQ(store.script_hashes("/no-such-page.html"), expected);
  EXPECT_EQ(read_file(dist_dir() / "index.html").find("<script>"), std::string::npos);
}

TEST(EmbeddedAssets, KeysAreExactAndCaseSensitive) {
  EmbeddedAssetStore store = embedded_asset_store();
  for (const char* key : {"", "/", "index.html", "/INDEX.HTML", "/index.htm", "/index.html/", "/assets",
                          "/assets/", "/favicon.png ", "//favicon.png"}) {
    EXPECT_FALSE(store.get(key)) << '"' << key << '"';
  }
}

TEST(AssetStore, EachRequestDecompressesAnewToTheSameBytes) {
  OwnedTable owned({{"/a.txt", brotli("alpha")}, {"/b.txt", brotli(std::string(100000, 'b'))}});
  EmbeddedAssetStore store(owned.table());
  auto first = store.get("/b.txt");
  auto second = store.get("/b.txt");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, std::string(100000, 'b'));
  EXPECT_EQ(*first, *second);
  EXPECT_NE(first->data(), second->data());
  EXPECT_EQ(store.get("/a.txt"), "alpha");
}

TEST(AssetStore, AStreamThatDoesNotDecompressCountsAsAbsent) {
  std::string good = brotli(std::string(20000, 'x') + "tail");
  std::string truncated = good.substr(0, good.size() / 2);
  std::string trailing = good + "junk";
  std::string garbage = "\xff\xff\xff\xff not brotli at all";
  OwnedTable owned({{"/good", good}, {"/truncated", truncated}, {"/trailing", trailing}, {"/garbage", garbage},
                    {"/empty", ""}});
  EmbeddedAssetStore store(owned.table());
  EXPECT_TRUE(store.get("/good"));
  for (const char* key : {"/truncated", "/trailing", "/garbage", "/empty"}) EXPECT_FALSE(store.get(key)) << key;
}

TEST(AssetStore, AnEmptyTableAnswersNothing) {
  AssetTable empty;
  EmbeddedAssetStore store(empty);
  EXPECT_FALSE(store.get("/index.html"));
  EXPECT_TRUE(store.iterate().empty());
  EXPECT_TRUE(store.script_hashes("/index.html").empty());
}

TEST(PerfectHash, PlacesEveryKeyInItsOwnSlot) {
  for (std::size_t n : {1u, 2u, 7u, 191u, 1000u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("/assets/file-" + std::to_string(i * 7919) + ".woff2");
    std::vector<std::string_view> views(keys.begin(), keys.end());
    auto layout = phf_build(views);
    ASSERT_TRUE(layout) << n;
    EXPECT_EQ(layout->displacements.size(), (n + 4) / 5);
    std::set<std::uint32_t> slots;
    for (std::size_t i = 0; i < n; ++i) {
      auto slot = phf_slot(phf_hash(keys[i], layout->seed), layout->displacements, static_cast<std::uint32_t>(n));
      EXPECT_EQ(layout->slot_to_key[slot], i);
      slots.insert(slot);
    }
    EXPECT_EQ(slots.size(), n);
  }
  std::vector<std::string_view> duplicate{"/a", "/a"};
  EXPECT_FALSE(phf_build(duplicate));
}

}  // namespace
}  // namespace qm::context

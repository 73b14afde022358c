/*
 * Compares the asset table embedded in the program with the interface's build folder, then tries
 * the store and its perfect hash on small tables made on the spot. The first tests open the
 * embedded store and match its keys, bytes and script hashes with the files on disk, so the
 * interface has to be built first and the program built from that same output. The later ones need
 * no build folder: they feed hand-made streams through OwnedTable, or keys straight into
 * phf_build.
 */
#include <gtest/gtest.h>

#include <algorithm>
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

// Keys take the form the store uses: the path below the build folder with forward slashes and a
// leading slash, so assets/a.js becomes "/assets/a.js". The iterator throws if the folder does not
// exist; an empty map means a folder without regular files.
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
  // Equal sizes plus a hit for every built file leave no room for stale entries in the table.
  EXPECT_EQ(store.size(), files.size());
  for (const auto& [key, bytes] : files) {
    auto served = store.get(key);
    ASSERT_TRUE(served) << key;
    EXPECT_TRUE(*served == bytes) << key << " differs from the built file";
  }
  // Walks the table the other way, since iterate() does not go through the key lookup that get()
  // uses. It yields the streams as stored, so only their presence is checked here, not their text.
  std::set<std::string> iterated;
  for (const auto& [key, stored] : store.iterate()) {
    iterated.emplace(key);
    EXPECT_FALSE(stored.empty()) << key;
  }
  std::set<std::string> expected;
  for (const auto& [key, bytes] : files) expected.insert(key);
  EXPECT_EQ(iterated, expected);
}

bool is_script(std::string_view key, std::string_view prefix) {
  return key.starts_with(prefix) && key.ends_with(".js");
}

TEST(EmbeddedAssets, HoldsOneEntryItsChunksOneWorkerOneStylesheetAndTheFixedFiles) {
  EmbeddedAssetStore store = embedded_asset_store();
  int entries = 0, chunks = 0, workers = 0, stylesheets = 0, fonts = 0, other_scripts = 0;
  for (const auto& [key, stored] : store.iterate()) {
    std::string k(key);
    // The chain counts a script once, under the first prefix that fits. A script under none of the
    // three lands in other_scripts, which must stay zero, so a new kind of bundle fails here until
    // it gets a count of its own.
    if (is_script(k, "/assets/index-")) ++entries;
    else if (is_script(k, "/assets/chunk-")) ++chunks;
    else if (is_script(k, "/assets/heroPortraitWorker-")) ++workers;
    else if (k.ends_with(".js")) ++other_scripts;
    if (k.ends_with(".css")) ++stylesheets;
    if (k.ends_with(".woff") || k.ends_with(".woff2")) ++fonts;
  }
  EXPECT_EQ(entries, 1);
  // The pages load on first use, each from a file of its own.
  for (const char* page : {"HomePage", "LobbyPage", "HighlightsPage", "SettingsPage", "DeveloperConsole"}) {
    // The dash after the page name ends the match, so a chunk called HomePageExtra-1.js would not
    // pass for HomePage.
    bool found = false;
    for (const auto& [key, stored] : store.iterate())
      found = found || is_script(key, std::string("/assets/chunk-") + page + "-");
    EXPECT_TRUE(found) << page;
  }
  // A lower bound, because the build may split off shared chunks besides the five pages.
  EXPECT_GE(chunks, 5);
  EXPECT_EQ(workers, 1);
  EXPECT_EQ(other_scripts, 0);
  EXPECT_EQ(stylesheets, 1);
  // An exact count: adding or dropping a font file in the interface means changing this number.
  EXPECT_EQ(fonts, 174);
  for (const char* key : {"/index.html", "/favicon.png", "/qm-desktop-companion-logo.svg",
                          "/images/skyline-background-optimized.webp", "/match-tracker.webp",
                          "/images/items/tooltip_bg_weapon.webp", "/images/items/tooltip_bg_vitality.webp",
                          "/images/items/tooltip_bg_spirit.webp", "/watermark.png", "/sounds/quest-lock-pop.ogg",
                          "/sounds/quest-essence-jingle.ogg", "/sounds/LICENSE-audio.txt"}) {
    EXPECT_TRUE(store.get(key)) << key;
  }
}

// Every embedded script is admitted by its hash; the one the page itself
// loads (the entry) comes last, after the chunks and the worker in key order.
TEST(EmbeddedAssets, ScriptHashesAreEveryServedScriptTheEntryLast) {
  EmbeddedAssetStore store = embedded_asset_store();
  std::vector<std::string> others;
  std::string entry;
  for (const auto& [key, stored] : store.iterate()) {
    std::string k(key);
    if (is_script(k, "/assets/index-")) entry = k;
    else if (k.ends_with(".js")) others.push_back(k);
  }
  ASSERT_FALSE(entry.empty());
  // With fewer than two other scripts the check of their order would prove nothing.
  ASSERT_GE(others.size(), 2u);
  std::sort(others.begin(), others.end());
  std::vector<std::string> expected;
  // Hashes the decompressed bytes, not the stored stream, because a browser hashes the script text
  // it ends up with.
  for (const auto& k : others) expected.push_back(csp_sha256(*store.get(k)));
  expected.push_back(csp_sha256(*store.get(entry)));
  EXPECT_EQ(store.script_hashes("/index.html"), expected);
  // The list does not depend on the page asked for; an unknown name gets the same one.
  EXPECT_EQ(store.script_hashes("/no-such-page.html"), expected);
  const std::string page = read_file(dist_dir() / "index.html");
  // An inline script would need a hash of its own, which the list, built from files, does not
  // hold.
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("src=\"" + entry + "\""), std::string::npos);
}

TEST(EmbeddedAssets, KeysAreExactAndCaseSensitive) {
  EmbeddedAssetStore store = embedded_asset_store();
  // The store does no tidying of a key: a missing or doubled slash, another case, a trailing space
  // or a folder name is simply a miss.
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
  // Both results are still alive here, so different addresses prove two separate buffers rather
  // than one cached copy.
  EXPECT_NE(first->data(), second->data());
  EXPECT_EQ(store.get("/a.txt"), "alpha");
}

TEST(AssetStore, AStreamThatDoesNotDecompressCountsAsAbsent) {
  // Each bad stream fails in its own way: cut off halfway, complete but followed by four extra
  // bytes, never valid, or with no bytes at all. The trailing case means the store must also check
  // that the whole stream was used up.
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
    // One displacement for every five keys, rounded up: 7 keys give (7 + 4) / 5 = 2, and 1000 give
    // 200.
    EXPECT_EQ(layout->displacements.size(), (n + 4) / 5);
    std::set<std::uint32_t> slots;
    for (std::size_t i = 0; i < n; ++i) {
      auto slot = phf_slot(phf_hash(keys[i], layout->seed), layout->displacements, static_cast<std::uint32_t>(n));
      // slot_to_key must be the inverse of phf_slot, as the table is laid out by the one and
      // searched by the other.
      EXPECT_EQ(layout->slot_to_key[slot], i);
      slots.insert(slot);
    }
    EXPECT_EQ(slots.size(), n);
  }
  // Equal keys hash alike under every seed, so no layout can part them and the builder has to give
  // up.
  std::vector<std::string_view> duplicate{"/a", "/a"};
  EXPECT_FALSE(phf_build(duplicate));
}

}  // namespace
}  // namespace qm::context

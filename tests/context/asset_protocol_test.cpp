/*
 * Requests paths from the embedded files through asset_serve and checks the body, content type and
 * policy header that come back. A path is turned into a list of candidates tried in order, with
 * the index page last, so an unknown path still gets a page. The index page is expected to carry
 * the policy and the other files tried are not. One test reads index.html from the dist folder, so
 * that folder must match what was embedded.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "context/asset_protocol.h"
#include "context/context.h"
#include "context/csp.h"
#include "test_support.h"

namespace qm::context {
namespace {

using testing::read_file;

const std::string kPolicy = "default-src 'self'; style-src 'self' 'unsafe-inline'";

// Returns a pointer into the response, valid only while that response lives, or null when the
// header is absent. Names are compared exactly, case included.
const std::string* header(const shell::AssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return &value;
  return nullptr;
}

// Finds a file whose name has a middle part the tests do not fix. Gives an empty string when
// nothing matches, which callers must check.
std::string first_key_with(const EmbeddedAssetStore& store, std::string_view prefix, std::string_view suffix) {
  for (const auto& [key, stored] : store.iterate())
    if (key.starts_with(prefix) && key.ends_with(suffix)) return std::string(key);
  return {};
}

// The flag says whether the index page is expected, and body, policy and type must all agree with
// it. The favicon rows show that a trailing slash is dropped and a missing leading one added; the
// sounds row shows that %2F is decoded before the lookup.
TEST(AssetProtocol, RequestsFallBackToTheIndexPage) {
  EmbeddedAssetStore store = embedded_asset_store();
  std::string index = read_file(testing::dist_dir() / "index.html");
  struct Case {
    std::string path;
    bool index;
  } cases[] = {
      {"", true},          {"/", true},           {"/home", true},          {"/highlights/", true},
      {"/index.html", true}, {"/no/such/file.js", true}, {"/favicon.png", false}, {"/favicon.png/", false},
      {"/sounds%2Fquest-lock-pop.ogg", false}, {"favicon.png", false},
  };
  for (const auto& c : cases) {
    auto response = asset_serve(store, kPolicy, c.path);
    ASSERT_TRUE(response) << c.path;
    EXPECT_EQ(response->body == index, c.index) << c.path;
    EXPECT_EQ(header(*response, "Content-Security-Policy") != nullptr, c.index) << c.path;
    EXPECT_EQ(response->mime == "text/html", c.index) << c.path;
  }
}

TEST(AssetProtocol, TriesThePathThenHtmlThenAFolderIndexThenTheIndexPage) {
  EXPECT_EQ(asset_candidates(""), std::vector<std::string>{"/index.html"});
  EXPECT_EQ(asset_candidates("/"), std::vector<std::string>{"/index.html"});
  // The last slash goes and %20 becomes a space, giving the name itself, then .html, then the
  // folder's index, then the index page.
  EXPECT_EQ(asset_candidates("/match%20ingest/"),
            (std::vector<std::string>{"/match ingest", "/match ingest.html", "/match ingest/index.html", "/index.html"}));
  // A '%' that starts no escape is part of the name.
  EXPECT_EQ(asset_candidates("/100%")[0], "/100%");
  // The letters zz are not hex digits, so the percent sign stays as it is.
  EXPECT_EQ(asset_candidates("/a%zz")[0], "/a%zz");
}

TEST(AssetProtocol, TheFaviconIsTheSixtyFourPixelPngWithoutAPolicy) {
  auto response = asset_serve(embedded_asset_store(), kPolicy, "/favicon.png");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->mime, "image/png");
  EXPECT_EQ(header(*response, "Content-Security-Policy"), nullptr);
  const std::string& png = response->body;
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Reads four bytes with the highest first, as PNG stores its numbers: 00 00 00 40 gives 64. The
  // casts keep a byte above 127 from turning negative and spoiling the sum.
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  // In a PNG the width stands at byte 16, the height at 20 and the colour type at 25, where 6
  // means RGBA.
  EXPECT_EQ(be32(16), 64u);
  EXPECT_EQ(be32(20), 64u);
  EXPECT_EQ(png[25], 6) << "RGBA";
}

TEST(AssetProtocol, ContentTypesFollowTheFileFormat) {
  EmbeddedAssetStore store = embedded_asset_store();
  struct Case {
    std::string key;
    std::string type;
  } cases[] = {
      {first_key_with(store, "/assets/index-", ".js"), "text/javascript"},
      {first_key_with(store, "/assets/heroPortraitWorker-", ".js"), "text/javascript"},
      {first_key_with(store, "/assets/index-", ".css"), "text/css"},
      {first_key_with(store, "/assets/", ".woff2"), "font/woff2"},
      {first_key_with(store, "/assets/", ".woff"), "font/woff"},
      {first_key_with(store, "/assets/hiddenKingToken-", ".svg"), "image/svg+xml"},
      {"/qm-desktop-companion-logo.svg", "image/svg+xml"},
      {"/images/skyline-background-optimized.webp", "image/webp"},
      {"/watermark.png", "image/png"},
      {"/sounds/quest-lock-pop.ogg", "audio/ogg"},
      {"/sounds/LICENSE-audio.txt", "text/plain"},
  };
  for (const auto& c : cases) {
    // An empty key would be served as the index page and fail with a misleading type, so a file
    // that was not found stops the test here.
    ASSERT_FALSE(c.key.empty()) << c.type;
    auto response = asset_serve(store, kPolicy, c.key);
    ASSERT_TRUE(response) << c.key;
    EXPECT_EQ(response->mime, c.type) << c.key;
    EXPECT_EQ(response->body, *store.get(c.key)) << c.key;
  }
}

TEST(AssetProtocol, TheIndexPolicyAddsSelfAndEveryScriptHash) {
  EmbeddedAssetStore store = embedded_asset_store();
  std::string policy = csp_release_policy(csp_build_hosts());
  auto once = asset_serve(store, policy, "/");
  auto twice = asset_serve(store, policy, "/");
  ASSERT_TRUE(once && twice);
  CspDirectives first = csp_parse(*header(*once, "Content-Security-Policy"));
  CspDirectives second = csp_parse(*header(*twice, "Content-Security-Policy"));
  // Sorts both the directives and their sources, so the two responses are compared by content and
  // not by order.
  auto sorted = [](CspDirectives d) {
    for (auto& [name, sources] : d) std::sort(sources.begin(), sources.end());
    std::sort(d.begin(), d.end());
    return d;
  };
  EXPECT_EQ(sorted(first), sorted(second));
  auto script = std::find_if(first.begin(), first.end(), [](const auto& d) { return d.first == "script-src"; });
  ASSERT_NE(script, first.end());
  std::vector<std::string> expected{"'self'"};
  for (const auto& h : store.script_hashes("/index.html")) expected.push_back(h);
  // Here the order counts: 'self' first, then the hashes as the store lists them.
  EXPECT_EQ(script->second, expected);
  // Everything else is the configured policy as it is.
  first.erase(script);
  // Holds only when the configured policy has no script-src of its own, since that directive has
  // just been removed whole.
  EXPECT_EQ(csp_join(first), policy);
}

TEST(AssetProtocol, WithoutAnIndexPageUnknownPathsGetNothing) {
  // With a single file in the table even the last candidate, the index page, is missing, so an
  // unknown path gets an empty response.
  testing::OwnedTable owned({{"/only.txt", testing::brotli("x")}});
  EmbeddedAssetStore store(owned.table());
  EXPECT_FALSE(asset_serve(store, kPolicy, "/elsewhere"));
  EXPECT_TRUE(asset_serve(store, kPolicy, "/only.txt"));
}

}  // namespace
}  // namespace qm::context

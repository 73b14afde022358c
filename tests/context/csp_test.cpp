/*
 * Checks how the content security policy is written from host names, taken apart and joined again,
 * and completed when a page is served. The policy tests use made-up hosts to pin the exact text,
 * and the build's own hosts only for a few properties. Parsing gives an ordered list of directive
 * names with their sources, which lets two policies be compared piece by piece. The serving test
 * supplies a counter in place of random numbers so that nonces can be foretold.
 */
#include <gtest/gtest.h>

#include "context/csp.h"

namespace qm::context {
namespace {

// Every host differs, so a source in the expected policy shows which field it came from.
CspHosts hosts() {
  return {"site.test", "art.data.test", "bucket.data.test", "static.test", "legacy.cdn.test", "api.data.test"};
}

TEST(Csp, ReleasePolicyListsTheConfiguredSourcesInOrder) {
  EXPECT_EQ(csp_release_policy(hosts()),
            "default-src 'self'; "
            "img-src 'self' qm-asset://localhost data: https://art.data.test https://bucket.data.test "
            "https://*.static.test https://legacy.cdn.test https://site.test https://*.site.test; "
            "media-src 'self' qm-asset://localhost http://127.0.0.1:*; "
            "style-src 'self' 'unsafe-inline'; "
            "connect-src 'self' https://api.data.test https://site.test https://*.site.test wss://site.test; "
            "frame-src https://site.test https://*.site.test");
}

TEST(Csp, DevelopmentPolicyOnlyAddsTheLocalPageToFrames) {
  CspDirectives release = csp_parse(csp_release_policy(hosts()));
  CspDirectives development = csp_parse(csp_development_policy(hosts()));
  ASSERT_EQ(release.size(), development.size());
  // Adds the one expected difference to the last release directive; full equality afterwards shows
  // that nothing else changed, order included.
  release.back().second.push_back("http://localhost:3000");
  EXPECT_EQ(development.back().first, "frame-src");
  EXPECT_EQ(release, development);
}

TEST(Csp, TheBuildsHostsAreWrittenIntoTheReleasePolicy) {
  std::string policy = csp_release_policy(csp_build_hosts());
  // The configured policy names no script sources; csp_serve_page adds them per page from the
  // hashes and nonces.
  EXPECT_EQ(policy.find("script-src"), std::string::npos);
  EXPECT_NE(policy.find("https://" + csp_build_hosts().match_data_api_host), std::string::npos);
  EXPECT_EQ(policy.find("localhost:3000"), std::string::npos);
}

TEST(Csp, ParseAndJoinRoundTrip) {
  const std::string policy = "default-src 'self'; img-src 'self' data:; frame-src https://a.test";
  CspDirectives d = csp_parse(policy);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[1].first, "img-src");
  EXPECT_EQ(d[1].second, (std::vector<std::string>{"'self'", "data:"}));
  EXPECT_EQ(csp_join(d), policy);
  // Runs of spaces shrink to one and empty directives between or after semicolons vanish.
  EXPECT_EQ(csp_join(csp_parse("  a  b ;;c d;  ")), "a b; c d");
}

TEST(Csp, ServingAPageAddsHashesAndNonces) {
  // Incremented before use, so the first nonce is 42 and the second 43.
  std::uint64_t next = 41;
  auto random = [&] { return ++next; };
  const std::vector<std::string> hashes{"'sha256-AAA='", "'sha256-BBB='"};
  // A script-src made from nothing starts with 'self', because once present it replaces
  // default-src for scripts and the page's own files would otherwise be shut out. With no hashes
  // or nonces to add, an existing one is left as it is, without 'self'.
  struct Case {
    std::string policy;
    std::string body;
    std::vector<std::string> hashes;
    std::string expected_policy;
    std::string expected_body;
  } cases[] = {
      // nothing to add: the policy goes out as configured
      {"default-src 'self'", "<p>", {}, "default-src 'self'", "<p>"},
      {"default-src 'self'", "<p>", hashes, "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='", "<p>"},
      // an existing script-src keeps its sources and gets 'self' only once
      {"script-src 'self' https://x.test", "", hashes, "script-src 'self' https://x.test 'sha256-AAA=' 'sha256-BBB='",
       ""},
      {"script-src https://x.test", "", {}, "script-src https://x.test", ""},
      // every placeholder gets a nonce of its own
      {"default-src 'self'",
       std::string("<script nonce=\"") + std::string(kScriptNoncePlaceholder) + "\"></script><style nonce=\"" +
           std::string(kStyleNoncePlaceholder) + "\"></style>",
       {},
       "default-src 'self'; script-src 'self' 'nonce-42'; style-src 'self' 'nonce-43'",
       "<script nonce=\"42\"></script><style nonce=\"43\"></style>"},
  };
  for (const auto& c : cases) {
    // The counter runs on across the cases, and only the last one draws from it. A case with
    // placeholders put before that would shift its expected 42 and 43.
    ServedPage page = csp_serve_page(c.policy, c.hashes, {}, c.body, random);
    EXPECT_EQ(page.policy, c.expected_policy) << c.policy;
    EXPECT_EQ(page.body, c.expected_body) << c.body;
  }
}

}  // namespace
}  // namespace qm::context

#include "util/outside_origins.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"
#include "util/product_hosts.h"

namespace qm {
namespace {

// Only a bare origin is taken from the environment: the value is written
// into the page's hosts and its security policy, where a path, a query,
// credentials or a ";" would say something else.
TEST(OutsideOrigins, TakeOnlyAPlainOriginFromTheEnvironment) {
  const std::string built = std::string("https://") + std::string(kGameAssetsHost);
  const std::string bucket = std::string("https://") + std::string(kGameAssetsBucketHost);
  const std::pair<const char*, std::string> cases[] = {
      {"http://127.0.0.1:4242", "http://127.0.0.1:4242"},
      {"http://127.0.0.1:4242/", "http://127.0.0.1:4242"},
      {"https://assets.example.test", "https://assets.example.test"},
      {"", built},
      {"ftp://127.0.0.1", built},
      {"http://127.0.0.1:4242/v2", built},
      {"http://user@127.0.0.1", built},
      {"http://127.0.0.1; script-src *", built},
      {"http://127.0.0.1:123456", built},
      {"http://:80", built},
  };
  for (const auto& [value, expected] : cases) {
    test::ScopedEnv moved(kGameAssetsBaseVariable.data(), value);
    EXPECT_EQ(game_assets_origin(), expected) << value;
  }
  {
    // One moved service serves its lists and its pictures.
    test::ScopedEnv moved(kGameAssetsBaseVariable.data(), "http://127.0.0.1:4242");
    EXPECT_EQ(game_assets_bucket_origin(), "http://127.0.0.1:4242");
  }
  test::ScopedEnv unset(kGameAssetsBaseVariable.data(), "");
  EXPECT_EQ(game_assets_bucket_origin(), bucket);
  test::ScopedEnv site(kSiteOriginVariable.data(), "http://127.0.0.1:9");
  EXPECT_EQ(site_origin_setting(), "http://127.0.0.1:9");
}

}  // namespace
}  // namespace qm

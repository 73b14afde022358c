/*
 * Checks the consent dialog's rectangle, the pause between consent attempts and the ad frame's
 * address by calling the rule functions directly, with no window or server. The first two tests
 * run tables of cases; the last changes an environment variable in separate scopes.
 */
#include <gtest/gtest.h>

#include "adsurface/consent_watch.h"
#include "adsurface/frame_url.h"
#include "support/scoped_env.h"
#include "util/product_hosts.h"

namespace qm::adsurface {
namespace {

TEST(AdConsentRules, DialogGeometry) {
  struct Case {
    std::optional<double> scale;
    std::optional<std::pair<double, double>> physical;
    AdRect expected;
  };
  // The first row centres 760 by 600 in 1000 by 700: x is (1000 - 760) / 2 = 120 and y is (700 -
  // 600) / 2 = 50. The 300 by 300 row shows the lower bounds: a side of 320, x at 0 and y at 40.
  const Case cases[] = {
      {1.0, std::pair{1000.0, 700.0}, {120, 50, 760, 600}},
      {2.0, std::pair{1200.0, 800.0}, {20, 40, 560, 320}},  // 600 by 400 logical
      {1.0, std::pair{300.0, 300.0}, {0, 40, 320, 320}},
      {1.0, std::nullopt, {388, 132, 760, 600}},
      {std::nullopt, std::pair{1000.0, 700.0}, {120, 50, 760, 600}},
      {0.01, std::pair{100.0, 70.0}, {120, 50, 760, 600}},  // scale raised to 0.1
  };
  for (const auto& c : cases) {
    AdRect got = consent_rect(c.scale, c.physical);
    EXPECT_EQ(got, c.expected) << got.x << "," << got.y << " " << got.w << "x" << got.h;
  }
}

TEST(AdConsentRules, SevenDaysBetweenAttempts) {
  const std::int64_t now = 1'800'000'000;
  struct Case {
    std::optional<std::string> stored;
    std::int64_t now;
    bool allowed;
  };
  // Seven days are 604'800 seconds; one second less is refused, exactly that many is allowed. The
  // " 1" row passes whether it reads as 1 or 0, since both lie far enough back.
  const Case cases[] = {
      {std::to_string(now - 604'799), now, false},
      {std::to_string(now - 604'800), now, true},
      {"+" + std::to_string(now - 604'800), now, true},
      {std::to_string(now + 100), now, false},  // the clock went back: the difference counts as 0
      {std::nullopt, now, true},
      {"soon", now, true},                      // unparsable reads as 0
      {" 1", now, true},
      {"99999999999999999999", now, true},      // too large reads as 0
      {std::nullopt, -1, false},                // a clock before 1970
  };
  for (const auto& c : cases) EXPECT_EQ(consent_attempt_allowed(c.stored, c.now), c.allowed) << c.stored.value_or("-");
}

TEST(AdConsentRules, FrameAddress) {
  {
    test::ScopedEnv unset("QUILLMARSH_AD_FRAME_BASE", std::nullopt);
    EXPECT_EQ(ad_frame_url("sky"), std::string(kSiteOrigin) + "/rarivuzaz-frame.html?slot=sky&v=1.0.4");
  }
  {
    test::ScopedEnv empty("QUILLMARSH_AD_FRAME_BASE", std::string());
    EXPECT_EQ(ad_frame_url("sky"), "?slot=sky&v=1.0.4");
  }
  test::ScopedEnv set("QUILLMARSH_AD_FRAME_BASE", std::string(" http://127.0.0.1:9/f.html?a=1"));
  // The base is used as it stands: the leading space stays, and a second question mark follows its
  // own query.
  EXPECT_EQ(ad_frame_url("med_rect"), " http://127.0.0.1:9/f.html?a=1?slot=med_rect&v=1.0.4");
}

}  // namespace
}  // namespace qm::adsurface

// The ad surfaces over a real main window: the interface's reports place,
// load, show and hide them; a frame page served on loopback asks for
// consent through its address; popups never open anything by themselves;
// the frames get no command channel.
#include <future>

#include "adsurface/consent_watch.h"
#include "adsurface/surfaces.h"
#include "app_fixture.h"
#include "fixtures/dispatch.h"
#include "fixtures/drain.h"
#include "fixtures/eventually.h"
#include "fixtures/fake_http_server.h"
#include "support/scoped_env.h"

namespace qm::app::test {
namespace {
using namespace std::chrono_literals;

// The frame page: in consent mode it writes `consent_marker` into its
// address, otherwise `marker`; `script` runs after that.
struct FramePage {
  std::mutex mutex;
  std::string marker;
  std::string consent_marker;
  std::string script;
  void set(std::string normal, std::string consent = "", std::string extra = "") {
    std::lock_guard lock(mutex);
    marker = std::move(normal);
    consent_marker = std::move(consent);
    script = std::move(extra);
  }
  std::string html() {
    std::lock_guard lock(mutex);
    return "<!doctype html><html><body><script>"
           "const consent = new URLSearchParams(location.search).get('mode') === 'consent';"
           "const marker = consent ? '" + consent_marker + "' : '" + marker + "';"
           "if (marker) location.hash = marker;" + script + "</script></body></html>";
  }
};

class AdSurfaceTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    server.on("/frame.html", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(page.html(), "text/html");
    });
    ASSERT_TRUE(store::settings_set(store(), "preferences", R"({"general":{"adsEnabled":true}})"));
    (void)store().exec("DELETE FROM settings WHERE key = ?1", {std::string(adsurface::kConsentAttemptKey)});
    ASSERT_TRUE(main_window_show_or_build(app()));
    ASSERT_EQ(manager().surfaces.get().size(), 2u);
  }
  adsurface::AdSurfaceManager& manager() { return *app().state<adsurface::AdSurfaceManager>(); }
  adsurface::AdSurface surface(const std::string& slot) {
    return manager().surfaces.with([&](const auto& surfaces) { return surfaces.at(slot); });
  }
  Result<void> report(const std::string& slot, adsurface::AdRect rect, bool visible) {
    return adsurface::ad_surface_update(manager(), slot, rect, visible);
  }
  std::string url_of(const std::string& slot) { return surface(slot).webview->current_url().value_or(""); }
  bool shows(const std::string& slot, const std::string& fragment) {
    return pump_until([&] { return url_of(slot).ends_with("#" + fragment); }, 40s);
  }
  std::size_t frame_loads(const std::string& query_part) {
    std::size_t n = 0;
    for (const auto& r : server.requests_to("/frame.html")) n += r.target.find(query_part) != std::string::npos;
    return n;
  }
  // A watcher pass runs off the main thread, which it waits on.
  void consent_pass() {
    auto pass = std::async(std::launch::async, [this, app = app()] {
      adsurface::ad_consent_pass(manager(), {shell::MainLoop(app), app.state<store::AppStore>()});
    });
    ASSERT_TRUE(pump_until([&] { return pass.wait_for(0ms) == std::future_status::ready; }, 40s));
  }

  qm::testing::FakeHttpServer server;
  qm::test::ScopedEnv frame_base{"QUILLMARSH_AD_FRAME_BASE", server.origin() + "/frame.html"};
  FramePage page;
};

TEST_F(AdSurfaceTest, ReportsPlaceLoadOnceShowAndHide) {
  page.set("");
  ASSERT_TRUE(report("med_rect", {12.5, 20, 300, 250}, true));
  EXPECT_EQ(log().count("ad surface med_rect: frame loaded at 300x250"), 1u);
  EXPECT_EQ(log().count("ad_surface_update(med_rect) #1: rect 12.5,20 300x250 visible=true"), 1u);
  ASSERT_TRUE(pump_until([&] { return frame_loads("slot=med_rect&v=1.0.4") == 1; }, 40s));
  EXPECT_TRUE(surface("med_rect").loaded);
  EXPECT_TRUE(surface("med_rect").visible);
  EXPECT_FALSE(surface("sky").loaded);

  ASSERT_TRUE(report("med_rect", {12.5, 20, 300, 250}, true));  // placed and shown, not loaded again
  ASSERT_TRUE(report("med_rect", {1, 1, 0.5, 250}, true));       // below a pixel: nothing changes
  EXPECT_EQ(surface("med_rect").rect, (adsurface::AdRect{12.5, 20, 300, 250}));
  ASSERT_TRUE(report("med_rect", {0, 0, 0, 0}, false));          // hidden, the rect kept
  EXPECT_FALSE(surface("med_rect").visible);
  EXPECT_EQ(surface("med_rect").rect, (adsurface::AdRect{12.5, 20, 300, 250}));
  ASSERT_TRUE(report("med_rect", {5, 6, 7, 8}, false));          // hidden with a size: stored
  EXPECT_EQ(surface("med_rect").rect, (adsurface::AdRect{5, 6, 7, 8}));
  // A load starts only by a navigation, which logs itself; once the loop
  // has handled the reports, none was asked for and none reached the server.
  pump_until_settled();
  EXPECT_EQ(log().count("ad surface med_rect: frame loaded at 300x250"), 1u);
  EXPECT_EQ(frame_loads("slot=med_rect"), 1u);

  // A slot text of another case is refused, counted and logged all the same;
  // the sixth report of a text is not logged.
  for (int i = 0; i < 6; ++i) {
    auto refused = report("Sky", {0, 0, 10, 10}, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "unknown ad surface slot: Sky");
  }
  EXPECT_EQ(log().count("ad_surface_update(Sky) #5: rect 0,0 10x10 visible=true"), 1u);
  EXPECT_EQ(log().count("ad_surface_update(Sky) #6: rect 0,0 10x10 visible=true"), 0u);
  EXPECT_EQ(log().count("ad_surface_update(Sky) failed: unknown ad surface slot: Sky"), 6u);
}

TEST_F(AdSurfaceTest, AnEmptyFrameBaseFailsEveryLoadAndClosedSurfacesIgnoreReports) {
  qm::test::ScopedEnv empty("QUILLMARSH_AD_FRAME_BASE", std::string());
  for (int i = 0; i < 2; ++i) {
    auto failed = report("sky", {0, 0, 160, 600}, true);
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("bad frame url: ")) << failed.error();
  }
  EXPECT_FALSE(surface("sky").loaded);

  adsurface::ad_surface_close(manager());
  EXPECT_TRUE(manager().surfaces.get().empty());
  EXPECT_TRUE(report("sky", {0, 0, 160, 600}, true));
  EXPECT_TRUE(report("sky", {0, 0, 160, 600}, true));
  EXPECT_TRUE(report("med_rect", {0, 0, 0, 0}, false));
  EXPECT_EQ(log().count("ad_surface_update(sky): no surface (ads disabled or precreate failed) — ignoring reports"), 1u);
}

TEST_F(AdSurfaceTest, AFrameAskingForConsentIsEnlargedOnceAndRestoredWhenDone) {
  page.set("qm-needs-consent", "qm-consent-done");
  ASSERT_TRUE(report("med_rect", {10, 20, 300, 250}, true));
  ASSERT_TRUE(report("sky", {900, 20, 160, 600}, true));
  ASSERT_TRUE(shows("med_rect", "qm-needs-consent"));
  ASSERT_TRUE(shows("sky", "qm-needs-consent"));

  // Both ask in one pass: only the first is enlarged.
  consent_pass();
  EXPECT_EQ(log().count("ad consent: enlarging med_rect to 760x600 for the CMP dialog"), 1u);
  EXPECT_EQ(log().count("ad consent: enlarging sky to 760x600 for the CMP dialog"), 0u);
  EXPECT_EQ(manager().consent_slot.get(), "med_rect");
  EXPECT_TRUE(store::settings_get(store(), adsurface::kConsentAttemptKey).has_value());
  ASSERT_TRUE(pump_until([&] { return frame_loads("slot=med_rect&v=1.0.4&mode=consent") == 1; }, 40s));

  // A report during the dialog is stored and waits.
  ASSERT_TRUE(report("med_rect", {11, 21, 301, 251}, true));
  EXPECT_EQ(surface("med_rect").rect, (adsurface::AdRect{11, 21, 301, 251}));

  ASSERT_TRUE(shows("med_rect", "qm-consent-done"));
  std::size_t sky_loads = frame_loads("slot=sky&");
  consent_pass();
  EXPECT_EQ(log().count("ad consent: qm-consent-done on med_rect — restoring surfaces"), 1u);
  EXPECT_EQ(manager().consent_slot.get(), std::nullopt);
  // Every surface reloads its normal frame.
  ASSERT_TRUE(pump_until([&] { return frame_loads("slot=sky&") == sky_loads + 1; }, 40s));
  ASSERT_TRUE(shows("med_rect", "qm-needs-consent"));

  // Both ask again: the attempt was just made, so nothing happens for a week.
  consent_pass();
  EXPECT_EQ(log().count("ad consent: enlarging sky to 760x600 for the CMP dialog"), 0u);
  EXPECT_EQ(log().count("ad consent: enlarging med_rect to 760x600 for the CMP dialog"), 1u);
}

TEST_F(AdSurfaceTest, HiddenSurfacesAndOtherMarkersAreLeftAlone) {
  page.set("qm-needs-consent");
  ASSERT_TRUE(report("sky", {900, 20, 160, 600}, true));
  ASSERT_TRUE(shows("sky", "qm-needs-consent"));
  ASSERT_TRUE(report("sky", {0, 0, 0, 0}, false));
  consent_pass();
  EXPECT_EQ(manager().consent_slot.get(), std::nullopt);

  page.set("qm-consent-done");  // done with no dialog in progress
  ASSERT_TRUE(report("med_rect", {10, 20, 300, 250}, true));
  ASSERT_TRUE(shows("med_rect", "qm-consent-done"));
  consent_pass();
  EXPECT_EQ(log().count("ad consent: qm-consent-done on med_rect — restoring surfaces"), 0u);
  EXPECT_EQ(manager().consent_slot.get(), std::nullopt);
}

TEST_F(AdSurfaceTest, PopupsOpenTheBrowserOnlyAfterAClickAndFramesHaveNoBridge) {
  // Opened by script on load: no gesture, nothing opens. The page also
  // looks for the program's command channel.
  page.set("", "",
           "window.open('https://example.com/by-script');"
           "const bridge = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qm;"
           "location.hash = bridge ? 'bridge-present' : 'bridge-absent';");
  ASSERT_TRUE(report("med_rect", {10, 20, 300, 250}, true));
  ASSERT_TRUE(shows("med_rect", "bridge-absent"));
  // The page asked for its popup before it changed its address; the
  // popup's request has been decided on, and any opener it started ended.
  ASSERT_TRUE(qm::testing::drain_openers());
  EXPECT_TRUE(test_shell().opened().empty());
  EXPECT_EQ(app().windows().size(), 1u);

  // The route itself: a clicked https popup opens once; a second within a
  // second, a mailto and an unclicked one open nothing.
  adsurface::ad_clickthrough_route("https://example.com/clicked", true);
  adsurface::ad_clickthrough_route("https://example.com/again", true);
  adsurface::ad_clickthrough_route("mailto:ads@example.com", true);
  adsurface::ad_clickthrough_route("https://example.com/unclicked", false);
  ASSERT_TRUE(qm::testing::drain_openers());
  EXPECT_EQ(test_shell().opened(), std::vector<std::string>{"https://example.com/clicked"});
  std::lock_guard lock(log().mutex);
  for (const auto& event : log().events) EXPECT_FALSE(event.message.starts_with("failed to route ad clickthrough")) << event.message;
}

}  // namespace
}  // namespace qm::app::test

#pragma once
// The engine and settings commands through the real dispatcher, with the
// fake engine serving the real request channel and a real clips.db with a
// capture folder of the test's own.
#include <gtest/gtest.h>

#include <string>

#include "capture/clip_store_fixture.h"
#include "capture/commands/engine_commands.h"
#include "capture/commands/settings_commands.h"
#include "capture/manager.h"
#include "capture/triggers/auto_capture_state.h"
#include "fixtures/dispatch.h"
#include "fixtures/fake_capture_engine.h"
#include "support/test_host.h"

namespace qm::capture::testing {

using qm::testing::CommandAnswer;

class EngineCommandTest : public OpenClipStoreTest {
 protected:
  EngineCommandTest() {
    manager_->clip_store = store_;
    manager_->engine_sender.put(engine_.sender());
    app_.manage(manager_);
    // Recording requests take the lane, over the same fake engine.
    app_.manage(AutoCapture::create([sender = engine_.sender()] { return sender; }, AutoCaptureReach{}).value());
    register_capture_engine_commands(table_);
    register_capture_settings_commands(table_);
  }

  CommandAnswer call(const std::string& name, Json args = Json::object()) {
    return qm::testing::dispatch_and_wait(table_, app_, name, std::move(args), std::chrono::seconds(60));
  }
  static CommandAnswer ok(Json value) { return {true, std::move(value)}; }
  static CommandAnswer rejected(std::string text) { return {false, std::move(text)}; }

  qm::testing::FakeCaptureEngine engine_;
  std::shared_ptr<CaptureManager> manager_ = std::make_shared<CaptureManager>();
  shell::AppHandle app_ = qm::test::test_app_handle();
  commands::CommandTable table_;
};

}  // namespace qm::capture::testing

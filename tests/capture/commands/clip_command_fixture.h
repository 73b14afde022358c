#pragma once
// The clip commands through the real dispatcher, over a real clips.db in a
// data folder of the test's own, with the capture folder inside it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "capture/clip_store_fixture.h"
#include "capture/commands/commands.h"
#include "capture/manager.h"
#include "fixtures/dispatch.h"
#include "support/test_host.h"

namespace qm::capture::testing {

using qm::testing::CommandAnswer;

class ClipCommandTest : public OpenClipStoreTest {
 protected:
  ClipCommandTest() {
    manager_->clip_store = store_;
    app_.manage(manager_);
    register_capture_clip_commands(table_);
  }

  CommandAnswer call(const std::string& name, Json args = Json::object()) {
    return qm::testing::dispatch_and_wait(table_, app_, name, std::move(args), std::chrono::seconds(60));
  }

  // A clip row with the given columns over defaults for the required ones.
  std::int64_t seed(const Json& columns) {
    Json all = {{"timestamp", 1}, {"file_path", "/nowhere.mp4"}, {"created_at", 1}};
    for (const auto& [name, value] : columns.items()) all[name] = value;
    return clip_row_seed(*store_, all);
  }

  // One column of one clip, as SQLite holds it.
  store::Value column(std::int64_t id, const std::string& name) {
    auto rows = store_->query(fmt::format("SELECT {} FROM clips WHERE id = ?1", name), {id});
    EXPECT_TRUE(rows && rows->size() == 1) << name << " of clip " << id;
    return rows && rows->size() == 1 ? (*rows)[0][0] : store::Value();
  }

  bool row_exists(std::int64_t id) {
    auto rows = store_->query("SELECT 1 FROM clips WHERE id = ?1", {id});
    return rows && !rows->empty();
  }

  std::vector<std::int64_t> ids_of(const Json& clips) {
    std::vector<std::int64_t> out;
    for (const Json& clip : clips) out.push_back(clip.at("id").get<std::int64_t>());
    return out;
  }

  std::shared_ptr<CaptureManager> manager_ = std::make_shared<CaptureManager>();
  shell::AppHandle app_ = qm::test::test_app_handle();
  commands::CommandTable table_;
};

}  // namespace qm::capture::testing

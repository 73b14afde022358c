#pragma once
// A test suite over one fake game: the scenario is built once, the game
// started once for all the suite's tests, and each test gets a fresh
// reading of it (its read counter at 0). Where the machine forbids reading
// another process, the tests are skipped.
#include <gtest/gtest.h>

#include <optional>

#include "fake_game/fake_game.h"
#include "fake_game/layout.h"
#include "reader/memory/process_memory.h"
#include "reader/schema/schema_dump.h"
#include "reader_test_support.h"

namespace qm::reader {

// `Build` lays out the scenario and records in the scene what the tests
// look for.
template <typename Scene, fake_game::Layout (*Build)(Scene&)>
class FakeGameSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scene_ = new Scene;
    layout_ = new fake_game::Layout(Build(*scene_));
    auto started = fake_game::FakeGame::start(*layout_);
    ASSERT_TRUE(started) << started.error();
    game_ = new fake_game::FakeGame(std::move(*started));
  }
  static void TearDownTestSuite() {
    delete game_;
    delete layout_;
    delete scene_;
    game_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(game_, nullptr);
    QM_OPEN_OR_SKIP(opened, game_->pid());
    memory_.emplace(std::move(*opened));
  }

  static inline Scene* scene_ = nullptr;
  static inline fake_game::Layout* layout_ = nullptr;
  static inline fake_game::FakeGame* game_ = nullptr;
  std::optional<ProcessMemory> memory_;
};

// The same over a scene with a schema system (`scene_->system`), read
// into `schema_` before each test as the reader reads it at attach.
template <typename Scene, fake_game::Layout (*Build)(Scene&)>
class FakeGameSchemaSuite : public FakeGameSuite<Scene, Build> {
 protected:
  using Base = FakeGameSuite<Scene, Build>;
  void SetUp() override {
    Base::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    auto dumped = schema_dump(*this->memory_, Base::scene_->system);
    ASSERT_TRUE(dumped) << reader_error_display(dumped.error());
    schema_ = std::move(*dumped);
  }

  SchemaIndex schema_ = schema_index_empty();
};

}  // namespace qm::reader

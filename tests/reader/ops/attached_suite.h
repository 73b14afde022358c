#pragma once
// A suite over one fake game the reader commands are tried on: the
// scenario is laid out and the game started once for the suite, and every
// test gets a reader freshly attached to that game alone.
#include <gtest/gtest.h>

#include <memory>

#include "fake_game/fake_game.h"
#include "fake_game/layout.h"
#include "reader/core/game_reader.h"
#include "reader/live/live_test_support.h"

namespace qm::reader::test {

template <typename Scene, fake_game::Layout (*Build)(Scene&)>
class AttachedReaderSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scene_ = new Scene;
    auto started = fake_game::FakeGame::start(Build(*scene_));
    ASSERT_TRUE(started) << started.error();
    game_ = new fake_game::FakeGame(std::move(*started));
  }
  static void TearDownTestSuite() {
    delete game_;
    delete scene_;
    game_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(game_, nullptr);
    attach(*reader_);
  }
  // Narrows the reader to this game for good: a later attach (a
  // reconnect) finds it and no other.
  void attach(GameReader& reader) { QM_ATTACH_READER(reader, *game_); }

  static inline Scene* scene_ = nullptr;
  static inline fake_game::FakeGame* game_ = nullptr;
  std::shared_ptr<GameReader> reader_ = std::make_shared<GameReader>();
};

}  // namespace qm::reader::test

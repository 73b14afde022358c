#pragma once
// A suite over one fake game the reader commands are tried on: the
// scenario is laid out and the game started once for the suite, and every
// test gets a reader freshly attached to that game alone.
#include <gtest/gtest.h>

#include <memory>

#include "reader/core/reader_core.h"
#include "reader/fake_game_suite.h"
#include "reader/held_reader.h"
#include "reader/live/live_test_support.h"

namespace qm::reader::test {

template <typename Scene, fake_game::Layout (*Build)(Scene&)>
class AttachedReaderSuite : public FakeGameSuite<Scene, Build> {
 protected:
  using Base = FakeGameSuite<Scene, Build>;
  void SetUp() override {
    Base::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    attach(*reader_);
  }
  // Narrows the reader to this game for good: a later attach (a
  // reconnect) finds it and no other.
  void attach(GameReader& reader) { QM_ATTACH_READER(reader, *Base::game_); }
  void attach(ReaderCore& reader) { QM_ATTACH_READER(reader, *Base::game_); }

  // `read(state, args...)` as one operation of the test's reader.
  template <typename Read, typename... Args>
  decltype(auto) held(Read&& read, const Args&... args) {
    return test::held(*reader_, read, args...);
  }

  std::shared_ptr<GameReader> reader_ = std::make_shared<GameReader>();
};

}  // namespace qm::reader::test

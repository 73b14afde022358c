#pragma once
// Objects of the fake game laid out at the compiled field tables' offsets,
// the layout of the build the game's fixed offsets belong to.
#include <gtest/gtest.h>

#include "fake_game/compiled_shape.h"

namespace qm::reader::test {

inline void at_compiled_offsets(fake_game::ProtoMessageShape& shape, const google::protobuf::Descriptor& type) {
  auto applied = fake_game::compiled_shape_apply(shape, type);
  ASSERT_TRUE(applied) << applied.error();
}

}  // namespace qm::reader::test

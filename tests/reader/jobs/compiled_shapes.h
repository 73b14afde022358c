#pragma once
// Objects of the fake game laid out at the compiled field tables' offsets,
// the layout of the build the game's fixed offsets belong to.
#include <gtest/gtest.h>

#include <algorithm>

#include <google/protobuf/descriptor.h>

#include "fake_game/proto_image.h"
#include "reader/fieldtables/proto_fields.h"

namespace qm::reader::test {

// Moves the shape's fields to the compiled table's offsets (has-bits at +16).
inline void at_compiled_offsets(fake_game::ProtoMessageShape& shape, const google::protobuf::Descriptor& type) {
  auto table = proto_fields_lookup(shape.full_name);
  ASSERT_TRUE(table && *table) << shape.full_name;
  for (int i = 0; i < type.field_count(); ++i) {
    auto row = std::ranges::find(**table, type.field(i)->name(), &ProtoFieldEntry::field_name);
    ASSERT_NE(row, (**table).end()) << type.field(i)->name();
    shape.field_offsets[static_cast<std::size_t>(i)] = row->offset;
  }
  shape.has_bits_offset = 16;
  shape.object_size = 400;
}

}  // namespace qm::reader::test

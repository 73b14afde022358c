#pragma once
// What the reflection tests lay out in the fake game: the images of three
// .proto files (the fixture schema and the match metadata schema from
// libprotobuf's generated tables, and one made from the compiled tables),
// the messages whose objects they walk, and the check that a decode of
// bytes agrees with a walk of the object.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_game/descriptor_table.h"
#include "fake_game/fake_game.h"
#include "fake_game/layout.h"
#include "fake_game/proto_image.h"
#include "log_capture.h"
#include "match_metadata_canonical.pb.h"
#include "reflect_fixture.pb.h"
#include "util/json.h"

namespace qm::reader::test {

using fake_game::Layout;
using fake_game::ProtoFileImage;

inline constexpr std::string_view kCommonFile = "citadel_gcmessages_common.proto";
inline constexpr std::string_view kBaseFile = "base_gcmessages.proto";
inline constexpr std::string_view kClientFile = "citadel_gcmessages_client.proto";

inline std::uint64_t client_base() { return fake_game::kClientImage.base; }
inline std::uint64_t client_end() { return fake_game::kClientImage.end(); }

// reflect_fixture.proto (package qm_reflect) as libprotobuf lays it out.
ProtoFileImage sample_image();
// The match metadata schema (package qm_oracle) as libprotobuf lays it out.
ProtoFileImage metadata_image();
// Top-level messages of the compiled tables with exactly their offsets, in
// a file without package: what the build the tables were made for holds.
ProtoFileImage compiled_image(std::initializer_list<std::string_view> messages);

// Every field set: negative, zigzag and fixed values, a long and a short
// string, bytes that are not UTF-8, nested and repeated messages.
qm_reflect::Sample sample_full();
// Every singular field present with its zero value.
qm_reflect::Sample sample_zeros();
// A match with a winning team 0 and a zero score marked present.
qm_oracle::CMsgMatchMetaDataContents::MatchInfo match_info_sample();

// The events of the live reflection's log target.
std::vector<testing::LoggedEvent> reflect_events(const testing::LogCapture& capture);

// Every key a decode found has the walk's value (the walk also shows the
// fields that are absent from the bytes). Repeated 32-bit signed elements
// are compared by their bits: the walk renders them unsigned.
::testing::AssertionResult json_agrees(const Json& decoded, const Json& walked);

}  // namespace qm::reader::test

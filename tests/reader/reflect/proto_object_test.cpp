// The rules of the walk, the serializer and the decoder over crafted memory:
// a probe message whose table the test publishes as the live overlay, and
// the compiled match info table.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "reader/fake_memory.h"
#include "reader/reflect/proto_object.h"
#include "reader/reflect_live/overlay.h"

namespace qm::reader {
namespace {

using Buffer = std::vector<std::uint8_t>;
using enum ProtoFieldKind;

constexpr std::uint64_t kObject = 0x100000;
constexpr std::uint64_t kOther = 0x108000;  // a second object, a string, an element list
constexpr std::uint64_t kImageLo = 0x200000;
constexpr std::uint64_t kImageHi = 0x300000;

DerivedField field(std::string name, std::uint32_t number, std::uint32_t offset, ProtoFieldKind kind,
                   bool repeated = false, std::optional<std::string> nested = std::nullopt,
                   DescriptorType type = DescriptorType::None) {
  return {std::move(name), number, offset, kind, repeated, std::move(nested), type, kNoEntry};
}

// Every kind at a known offset, without has-bits: the non-default rule.
DerivedMessage probe_message() {
  return {"Probe",
          256,
          kNoEntry,
          {field("u32", 1, 16, UInt32),
           field("i32", 2, 20, Int32),
           field("u64", 3, 24, UInt64),
           field("i64", 4, 32, Int64),
           field("f32", 5, 40, Float),
           field("f64", 6, 48, Double),
           field("flag", 7, 56, Bool),
           field("kind", 8, 60, Enum),
           field("text", 9, 64, String),
           field("blob", 10, 72, Bytes),
           field("child", 11, 80, Message, false, "Probe"),
           field("opaque", 12, 88, Message),
           field("ints", 13, 96, Int32, true),
           field("flags", 14, 112, Bool, true),
           field("children", 15, 128, Message, true, "Probe"),
           field("opaques", 16, 152, Message, true),
           field("texts", 17, 176, String, true),
           field("zig", 18, 200, Int32, false, std::nullopt, DescriptorType::SInt32),
           field("fix", 19, 204, UInt32, false, std::nullopt, DescriptorType::Fixed32),
           field("sfix", 20, 208, Int64, false, std::nullopt, DescriptorType::SFixed64)}};
}

// Live tables holding the probe message.
const ReflectionOverlay& probe_overlay() {
  static const ReflectionOverlay* const overlay = [] {
    auto* made = new ReflectionOverlay;
    RowTableMap tables;
    tables["Probe"] = RowTable::build(probe_message());
    made->publish(std::move(tables));
    return made;
  }();
  return *overlay;
}

class ProtoObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memory_.map(kObject, 0x10000);
    memory_.map(kImageLo, 0x1000);
  }

  Json walk(std::uint32_t depth = kProtoDepth, std::string_view name = "Probe") {
    return proto_object_to_json(probe_overlay(), memory_, kObject, name, kImageLo, kImageHi, depth);
  }
  Buffer serialize(std::uint32_t depth = kProtoDepth, std::string_view name = "Probe") {
    return proto_object_serialize(probe_overlay(), memory_, kObject, name, kImageLo, kImageHi, depth);
  }
  // A string object at `at` with inline characters or a pointer to `chars`.
  void string_at(std::uint64_t at, std::uint64_t size, std::uint64_t capacity, std::uint64_t chars = 0) {
    memory_.put_u64(at, chars);
    memory_.put_u64(at + 16, size);
    memory_.put_u64(at + 24, capacity);
  }

  qm::test::FakeMemory memory_;
};

Json decode(const Buffer& bytes, std::string_view name = "Probe", std::uint32_t depth = kProtoDepth) {
  return proto_bytes_to_json(probe_overlay(), bytes, name, depth);
}

TEST_F(ProtoObjectTest, DepthAndUntabledMessages) {
  EXPECT_EQ(walk(0), "<max depth>");
  EXPECT_TRUE(serialize(0).empty());
  EXPECT_TRUE(decode({0x08, 0x01}, "Probe", 0).is_null());
  for (std::string_view name : {"NoSuchMessage", "CMsgAccountBook"}) {  // unknown; known without layout
    EXPECT_TRUE(walk(kProtoDepth, name).is_null()) << name;
    EXPECT_TRUE(serialize(kProtoDepth, name).empty()) << name;
    EXPECT_TRUE(decode({0x08, 0x01}, name).is_null()) << name;
  }
  // A sub-message at the last level renders as the depth marker.
  memory_.put_u64(kObject + 80, kOther);
  EXPECT_EQ(walk(2)["child"]["child"], nullptr);
  EXPECT_EQ(walk(1)["child"], "<max depth>");
}

TEST_F(ProtoObjectTest, ValuesRenderAsTheirKindSays) {
  memory_.put_u32(kObject + 20, 0xFFFFFFFF);  // int32 -1
  memory_.put_u64(kObject + 24, 18446744073709551615ull);
  memory_.put_u64(kObject + 32, static_cast<std::uint64_t>(-5ll));
  memory_.put_u32(kObject + 40, std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN()));
  memory_.put_u64(kObject + 48, std::bit_cast<std::uint64_t>(-std::numeric_limits<double>::infinity()));
  memory_.put_u32(kObject + 56, 2);  // any non-zero byte is true
  memory_.put_u64(kObject + 96, 2);
  memory_.put_u64(kObject + 104, kOther);
  memory_.put_u32(kOther, 0xFFFFFFFF);
  memory_.put_u32(kOther + 4, 7);
  const Json json = walk();
  EXPECT_EQ(json["i32"], -1);
  EXPECT_EQ(json["u64"], "18446744073709551615");
  EXPECT_EQ(json["i64"], "-5");
  EXPECT_TRUE(json["f32"].is_null());
  EXPECT_TRUE(json["f64"].is_null());
  EXPECT_EQ(json["flag"], true);
  EXPECT_EQ(json["ints"], Json::array({4294967295u, 7}));
  EXPECT_TRUE(json["text"].is_null());  // pointer 0
  EXPECT_EQ(json["children"], Json::array());

  // NaN is not ±0: it is written.
  const Buffer bytes = serialize();
  const Buffer nan_field = {0x2D, 0x00, 0x00, 0xC0, 0x7F};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), nan_field.begin(), nan_field.end()), bytes.end());
}

TEST_F(ProtoObjectTest, WrittenOnlyWhenNotDefault) {
  EXPECT_TRUE(serialize().empty());  // zero, false, no string, no child

  memory_.put_u32(kObject + 20, 0xFFFFFFFF);
  EXPECT_EQ(serialize(), (Buffer{0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));

  memory_.put_u32(kObject + 20, 0);
  memory_.put_u32(kObject + 40, 0x80000000);  // -0.0f
  string_at(kOther, 0, 15);
  memory_.put_u64(kObject + 64, kOther | 1);  // an empty string, flag bits set
  memory_.put_u64(kObject + 112, 2);
  memory_.put_u64(kObject + 120, kOther + 0x100);
  memory_.put_u32(kOther + 0x100, 0x0100);  // false, true
  EXPECT_EQ(serialize(), (Buffer{0x70, 0x00, 0x70, 0x01}));
}

TEST_F(ProtoObjectTest, StringsAreBoundedByTheirSizeAndCapacity) {
  struct Case {
    std::uint64_t size, capacity;
    bool readable;
  } cases[] = {
      {15, 15, true}, {16, 15, true},           {20, 15, false},
      {20, 31, true}, {1048576, 1048576, true}, {1048577, 1048580, false},
  };
  memory_.map(0x1000000, 1048577);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    string_at(kOther, c.size, c.capacity, c.capacity < 16 ? 0x6867666564636261 : 0x1000000);
    memory_.put_u64(kObject + 64, kOther);
    const Json text = walk()["text"];
    EXPECT_EQ(text.is_string(), c.readable);
    if (c.readable) {
      EXPECT_EQ(text.get<std::string>().size(), c.size);
    }
  }
}

TEST_F(ProtoObjectTest, RepeatedSizesOutsideTheLimitsAreEmpty) {
  for (std::int32_t size : {0, 100001, -1}) {
    SCOPED_TRACE(size);
    memory_.put_u32(kObject + 96, static_cast<std::uint32_t>(size));
    memory_.put_u64(kObject + 104, kOther);
    memory_.put_u32(kObject + 128 + 8, static_cast<std::uint32_t>(size));
    memory_.put_u64(kObject + 128 + 16, kOther);
    const Json json = walk();
    EXPECT_EQ(json["ints"], Json::array());
    EXPECT_EQ(json["children"], Json::array());
    EXPECT_TRUE(serialize().empty());
  }
}

TEST_F(ProtoObjectTest, SubMessagesInTheImageAndWithoutTypes) {
  memory_.put_u64(kObject + 80, kImageLo + 0x10);  // a default instance of the image
  memory_.put_u64(kObject + 88, kOther);
  // Repeated elements are followed wherever they lie.
  memory_.put_u32(kObject + 128 + 8, 1);
  memory_.put_u64(kObject + 128 + 16, kOther + 0x200);
  memory_.put_u64(kOther + 0x200 + 8, kImageLo + 0x20);
  memory_.put_u32(kObject + 152 + 8, 1);
  memory_.put_u64(kObject + 152 + 16, kOther + 0x200);
  memory_.put_u32(kImageLo + 0x20 + 16, 9);  // u32 of the element

  const Json json = walk();
  EXPECT_TRUE(json["child"].is_null());
  EXPECT_EQ(json["opaque"], "<opaque message>");
  EXPECT_EQ(json["children"][0]["u32"], 9);
  EXPECT_EQ(json["opaques"], Json::array({"<opaque@0x200020>"}));
  // Only the repeated element with a type is written.
  EXPECT_EQ(serialize(), (Buffer{0x7A, 0x02, 0x08, 0x09}));
  EXPECT_TRUE(decode({0x62, 0x02, 0x08, 0x01})["opaque"].is_null());
}

TEST_F(ProtoObjectTest, DeclaredWireFormsAreKept) {
  memory_.put_u32(kObject + 200, static_cast<std::uint32_t>(-2));
  memory_.put_u32(kObject + 204, 0xDEADBEEF);
  memory_.put_u64(kObject + 208, static_cast<std::uint64_t>(-3ll));
  const Buffer bytes = serialize();
  EXPECT_EQ(bytes, (Buffer{0x90, 0x01, 0x03,                                               // sint32 -2, zigzag
                           0x9D, 0x01, 0xEF, 0xBE, 0xAD, 0xDE,                             // fixed32
                           0xA1, 0x01, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));  // sfixed64 -3
  const Json json = decode(bytes);
  EXPECT_EQ(json["zig"], -2);
  EXPECT_EQ(json["fix"], 0xDEADBEEFu);
  EXPECT_EQ(json["sfix"], "-3");
}

TEST_F(ProtoObjectTest, DecodingFollowsTheBytes) {
  // An unknown field, the repeated field packed and unpacked, then a group.
  const Buffer bytes = {0xC8, 0x3E, 0x05,              // field 1001: kept by its number
                        0x68, 0x01,                    // ints 1
                        0x6A, 0x03, 0x02, 0xFF, 0x01,  // ints packed 2, 255
                        0x68, 0x7F,                    // ints 127
                        0x08, 0x05,                    // u32
                        0x0B, 0x08, 0x01, 0x0C,        // a group: the end
                        0x10, 0x01};
  const Json json = decode(bytes);
  EXPECT_EQ(json.dump(), R"({"1001":[5],"ints":[1,2,255,127],"u32":5})");
  // 64-bit integers are text whatever their wire form.
  EXPECT_EQ(decode({0x19, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})["u64"], "18446744073709551615");
  EXPECT_EQ(decode({0x20, 0x7B})["i64"], "123");
  EXPECT_EQ(decode({0x72, 0x02, 0x01, 0x00})["flags"], Json::array({true, false}));
  // Fields no row holds, and fields in a form their row cannot hold, stay
  // under their numbers with every occurrence: raw numbers, hex bytes.
  const Buffer strangers = {0xD0, 0x3E, 0x01,                    // field 1002, varint
                            0x48, 0x07,                          // text (a string) as a varint
                            0x5D, 0x01, 0x00, 0x00, 0x80,        // child (a message) as fixed32
                            0x0A, 0x02, 0xAB, 0x01,              // u32 as a length-delimited run
                            0xD1, 0x3E, 1, 0, 0, 0, 0, 0, 0, 0,  // field 1002, fixed64
                            0x08, 0x05};
  EXPECT_EQ(decode(strangers).dump(), R"({"1002":[1,1],"9":[7],"11":[2147483649],"1":["ab01"],"u32":5})");
  // A truncated value ends the decode with what came before.
  EXPECT_EQ(decode({0x08, 0x05, 0x4A, 0x05, 0x61}).dump(), R"({"u32":5})");
}

// The lobby's server id is a fixed64 on the wire: written so from memory and
// read back whole, while a varint of older bytes still reads.
TEST(CompiledTablesTest, TheLobbyServerIdTravelsFixedWidth) {
  const ReflectionOverlay compiled_only;
  qm::test::FakeMemory memory;
  memory.map(kObject, 0x1000);
  memory.map(kImageLo, 0x1000);
  constexpr std::uint64_t kServer = 90'071'992'547'409'930ull;
  memory.put_u64(kObject + 88, kServer);
  const Buffer bytes =
      proto_object_serialize(compiled_only, memory, kObject, "CSOCitadelLobby", kImageLo, kImageHi, kProtoDepth);
  Buffer expected = {0x39};
  for (int i = 0; i < 8; ++i) expected.push_back(static_cast<std::uint8_t>(kServer >> (8 * i)));
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(proto_bytes_to_json(compiled_only, bytes, "CSOCitadelLobby", kProtoDepth)["server_steam_id"],
            "90071992547409930");
  EXPECT_EQ(proto_bytes_to_json(compiled_only, Buffer{0x38, 0x2A}, "CSOCitadelLobby", kProtoDepth)["server_steam_id"],
            "42");
}

TEST(MatchInfoObjectTest, AllDefaultsStillMakeAWholeMessage) {
  const ReflectionOverlay compiled_only;
  qm::test::FakeMemory memory;
  memory.map(kObject, 0x1000);
  EXPECT_EQ(match_info_object_serialize(compiled_only, memory, kObject, kImageLo, kImageHi), (Buffer{0x12, 0x00}));
  Buffer buffer{0xAA};
  proto_write_len_delimited(buffer, 300, Buffer{1, 2});
  EXPECT_EQ(buffer, (Buffer{0xAA, 0xE2, 0x12, 0x02, 1, 2}));
}

}  // namespace
}  // namespace qm::reader

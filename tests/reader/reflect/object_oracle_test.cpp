// Objects laid out from libprotobuf messages in the fake game, read through
// the overlay derived from the fake game's own generated tables: what the
// serializer writes parses back with libprotobuf as the source message, and
// the decode of libprotobuf's bytes agrees with the walk of the object.
#include <gtest/gtest.h>

#include <google/protobuf/util/message_differencer.h>

#include <memory>
#include <optional>

#include "fake_game/proto_object.h"
#include "reader/protoobj/match_metadata_ops.h"
#include "reader/reader_test_support.h"
#include "reader/reflect/proto_object.h"
#include "reader/reflect_live/live_reflection.h"
#include "reader/reflect_live/overlay.h"
#include "reflect_scenario.h"

namespace qm::reader::test {
namespace {

namespace pb = google::protobuf;
using fake_game::FakeGame;
using testing::LogCapture;

// Places libprotobuf messages as game objects in one fake process and checks that reading them
// back through a derived overlay gives the same content, as wire bytes and as JSON. The suite
// builds the layout, the five residents and the process once; each test then opens the process and
// derives its own overlay before reading. A resident ties a source message to its table name and
// to its address in the game. Tests pick residents by position: 0 is the full sample, 1 the zeros,
// 2 the empty one and 4 the match info.
struct Resident {
  std::string name;  // the message's table name
  std::shared_ptr<pb::Message> source;
  std::uint64_t address = 0;
};

// The game and the residents are static and only read by the tests. Memory, cache and overlay are
// members, and gtest makes a new fixture for each test, so none of them carries over.
class ObjectOracleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto layout = std::make_unique<Layout>();
    fake_game::descriptor_table_place(*layout, metadata_image(), kCommonFile);
    fake_game::descriptor_table_place(*layout, compiled_image({"CMsgTrackedStat", "CSOEconItemAttribute"}), kBaseFile);
    fake_game::descriptor_table_place(*layout, sample_image(), kClientFile);

    fake_game::ProtoObjectWriter writer(*layout);
    // The writer gets the same images that were placed as descriptor tables, so the objects lie at
    // the offsets the derivation will find. The compiled image is not added because no object of
    // its messages is placed.
    writer.add(metadata_image());
    writer.add(sample_image());
    auto summary = std::make_shared<qm_reflect::Summary>();
    summary->set_count(3);
    *summary->mutable_sample() = sample_full();
    residents_ = new std::vector<Resident>{
        {"Sample", std::make_shared<qm_reflect::Sample>(sample_full())},
        {"Sample", std::make_shared<qm_reflect::Sample>(sample_zeros())},
        {"Sample", std::make_shared<qm_reflect::Sample>()},
        {"Summary", summary},
        {"CMsgMatchMetaDataContents.MatchInfo",
         std::make_shared<qm_oracle::CMsgMatchMetaDataContents::MatchInfo>(match_info_sample())},
    };
    // The address is known only once the object is placed, and all objects must be in the layout
    // before the game is started from it.
    for (Resident& resident : *residents_) resident.address = writer.place(*resident.source);

    auto started = FakeGame::start(*layout);
    // A failure here leaves game_ null, which SetUp then reports in each test.
    ASSERT_TRUE(started) << started.error();
    game_ = new FakeGame(std::move(*started));
  }
  static void TearDownTestSuite() {
    // Deleting null does nothing, so this also holds when the game never started.
    delete game_;
    delete residents_;
    game_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(game_, nullptr);
    QM_OPEN_OR_SKIP(opened, game_->pid());
    // Moved into the member because the opened handle is local to SetUp, while the test body still
    // needs it.
    memory_.emplace(std::move(*opened));
    derive();
  }
  // Kept apart from SetUp so a test can derive again with a log capture in place.
  void derive() {
    live_reflection_derive(*memory_, client_base(), client_end() - client_base(), "oracle-build", cache_, overlay_);
  }

  // The name selects the table in the overlay, so it must be the dotted name without the package.
  std::vector<std::uint8_t> serialize(const Resident& resident) {
    return proto_object_serialize(overlay_, *memory_, resident.address, resident.name, client_base(), client_end(),
                                  kProtoDepth);
  }

  static FakeGame* game_;
  static std::vector<Resident>* residents_;
  std::optional<ProcessMemory> memory_;
  ReflectionTableCache cache_;
  ReflectionOverlay overlay_;
};

FakeGame* ObjectOracleTest::game_ = nullptr;
std::vector<Resident>* ObjectOracleTest::residents_ = nullptr;

TEST_F(ObjectOracleTest, DerivesTheThreeFilesAndSaysHowEachCompares) {
  LogCapture capture;
  // SetUp has already derived once, before the capture existed. The overlay is emptied and filled
  // again so that the events and the lookups below come from this run.
  overlay_.clear();
  derive();
  const auto events = reflect_events(capture);
  ASSERT_EQ(events.size(), 4u);

  EXPECT_EQ(events[0].message, "live reflection: compiled tables are stale for this build (live overlay active)");
  EXPECT_EQ(events[0].field("file"), kCommonFile);
  EXPECT_EQ(events[0].field("build"), "oracle-build");
  EXPECT_NE(events[0].field("moved"), "0");  // libprotobuf's own layout is not the game's

  EXPECT_EQ(events[1].message, "live reflection: matches compiled tables");
  EXPECT_EQ(events[1].field("file"), kBaseFile);
  EXPECT_EQ(events[1].field("messages"), "2");
  EXPECT_EQ(events[1].field("header"), "6");

  EXPECT_EQ(events[2].field("file"), kClientFile);
  // Sample, Sample.Part, Sample.Part.Tag and Summary are unknown to the compiled tables. They are
  // counted as new and are not listed among the examples.
  EXPECT_EQ(events[2].field("new_messages"), "4");
  EXPECT_EQ(events[2].field("examples"), "[]");

  EXPECT_EQ(events[3].message, "live reflection derived");
  EXPECT_EQ(events[3].field("files"), "3");
  EXPECT_TRUE(events[3].field("elapsed_ms").has_value());

  // Nested names lose the package; the order of the derived rows is the
  // descriptor's.
  RowTableRef part = overlay_.get("Sample.Part");
  ASSERT_NE(part, nullptr);
  ASSERT_EQ(part->rows().size(), 4u);
  EXPECT_EQ(part->rows()[2].nested_type, "Sample.Part.Tag");
  EXPECT_EQ(overlay_.get("qm_reflect.Sample"), nullptr);
}

TEST_F(ObjectOracleTest, SerializedObjectsParseBackAsTheirSource) {
  for (const Resident& resident : *residents_) {
    SCOPED_TRACE(resident.source->ShortDebugString());
    const std::vector<std::uint8_t> bytes = serialize(resident);
    // New gives an empty message of the same concrete type, so one loop serves all residents.
    std::unique_ptr<pb::Message> parsed(resident.source->New());
    ASSERT_TRUE(parsed->ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    std::string differences;
    pb::util::MessageDifferencer differencer;
    // Must be set before Compare, which fills the string as it goes. The comparison also tells a
    // field set to its default from one that is not set.
    differencer.ReportDifferencesToString(&differences);
    EXPECT_TRUE(differencer.Compare(*resident.source, *parsed)) << differences;
  }
}

// Checks presence rather than value: a zero that was left out would read back as zero all the
// same, and only the has_ calls can tell the difference.
TEST_F(ObjectOracleTest, ZerosTheGameMarksPresentAreWritten) {
  qm_reflect::Sample parsed;
  const auto bytes = serialize((*residents_)[1]);
  ASSERT_TRUE(parsed.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_TRUE(parsed.has_f_int32() && parsed.has_f_bool() && parsed.has_f_float() && parsed.has_f_string() &&
              parsed.has_f_sfixed64() && parsed.has_part());
  EXPECT_TRUE(serialize((*residents_)[2]).empty());  // nothing set, nothing written

  qm_oracle::CMsgMatchMetaDataContents::MatchInfo info;
  const auto info_bytes = serialize((*residents_)[4]);
  ASSERT_TRUE(info.ParseFromArray(info_bytes.data(), static_cast<int>(info_bytes.size())));
  EXPECT_TRUE(info.has_winning_team());
  EXPECT_EQ(info.team_score_size(), 2);
}

TEST_F(ObjectOracleTest, DecodingLibprotobufsBytesAgreesWithTheWalk) {
  for (const Resident& resident : *residents_) {
    SCOPED_TRACE(resident.name);
    const std::string bytes = resident.source->SerializeAsString();
    const std::span<const std::uint8_t> wire(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // This side works from wire bytes and the overlay alone, with no process memory, so it checks
    // the walk of the object by a separate route.
    const Json decoded = proto_bytes_to_json(overlay_, wire, resident.name, kProtoDepth);
    const Json walked = proto_object_to_json(overlay_, *memory_, resident.address, resident.name, client_base(),
                                             client_end(), kProtoDepth);
    EXPECT_TRUE(json_agrees(decoded, walked)) << decoded.dump() << "\n" << walked.dump();
  }
  // Spot checks of the forms the walk gives.
  const Json walked = proto_object_to_json(overlay_, *memory_, (*residents_)[0].address, "Sample", client_base(),
                                           client_end(), kProtoDepth);
  // 64-bit values come out as decimal strings, since 2^64 - 1 is beyond the integers a double
  // holds exactly. The 32-bit values below stay numbers.
  EXPECT_EQ(walked["f_uint64"], "18446744073709551615");
  EXPECT_EQ(walked["f_sint64"], "-9000000000");
  EXPECT_EQ(walked["f_fixed32"], 0xDEADBEEFu);
  EXPECT_EQ(walked["f_sfixed32"], -3);
  // The length is given because the text begins with a NUL, which would otherwise end it at once:
  // 1 + 6 + 4 bytes make 11.
  EXPECT_EQ(walked["f_bytes"], std::string("\0\xEF\xBF\xBD\xEF\xBF\xBD raw", 11));
  EXPECT_EQ(walked["names"], Json::array({"", "x", "a name longer than sixteen"}));
  EXPECT_EQ(walked["part"]["tags"][1]["note"], "");
}

TEST_F(ObjectOracleTest, MatchInfoIsWrappedAsAWholeMetadataMessage) {
  const Resident& match = (*residents_)[4];
  const std::vector<std::uint8_t> bytes =
      match_info_object_serialize(overlay_, *memory_, match.address, client_base(), client_end());
  ASSERT_GE(bytes.size(), 2u);
  // The tag of the wrapper: field 2 with a length-delimited value gives 2 * 8 + 2 = 0x12. The size
  // check above keeps this index in range.
  EXPECT_EQ(bytes[0], 0x12);

  qm_oracle::CMsgMatchMetaDataContents contents;
  ASSERT_TRUE(contents.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
  EXPECT_TRUE(pb::util::MessageDifferencer::Equals(contents.match_info(), *match.source));
  EXPECT_TRUE(match_metadata_validate(bytes)) << match_metadata_validate(bytes).error();
  EXPECT_TRUE(match_metadata_has_paths(bytes));
}

}  // namespace
}  // namespace qm::reader::test

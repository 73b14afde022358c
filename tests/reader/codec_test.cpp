// Golden bytes of the match metadata codec: what a decode followed by an
// encode writes for each wire shape, and the exact failure of bad input.
#include <gtest/gtest.h>

#include "reader/protoobj/match_metadata_ops.h"
#include "fixtures/wire_bytes.h"

namespace qm::reader {
namespace {

using test::ByteVec;
using test::cat;
using test::f32field;
using test::hex;
using test::key;
using test::lfield;
using test::to_hex;
using test::vfield;

// Turns either outcome into text, so one comparison covers both. A decode that fails by surprise
// shows its message in the test output, and since "error: " is no hex it can never equal the
// expected bytes.
std::string reencode(const ByteVec& input) {
  auto decoded = match_metadata_decode(input);
  if (!decoded) return "error: " + decoded.error().display();
  return to_hex(match_metadata_encode_contents(*decoded));
}

// One input and the bytes a decode and encode must make of it. Where the two differ, the codec
// normalizes: the overlong varint in 08 80 00 comes back as 08 00, for example.
struct Golden {
  // Also becomes part of the test's name, so within one suite it has to be unique and made of
  // letters, digits and underscores.
  const char* name;
  ByteVec input;
  ByteVec expected;
};

// GoogleTest finds this overload through the namespace of its argument, so it must stay beside the
// struct. Without it a failing case would be printed as a dump of the object's bytes.
void PrintTo(const Golden& c, std::ostream* os) { *os << c.name; }

// One test body shared by the three tables below, which differ only in the part of the message
// tree they cover.
class ReencodeTest : public testing::TestWithParam<Golden> {};

// The tables pin down a few rules. Known fields come out in number order, whatever order they
// arrived in. A scalar sent twice keeps the last value, a singular message sent twice is merged,
// and a repeated one is appended. Presence is kept, so a zero that was sent is written again,
// while a packed run without elements is dropped.
TEST_P(ReencodeTest, WritesExpectedBytes) {
  const Golden& c = GetParam();
  // Unknown fields keep their place relative to the known fields that came before them. In 30 07
  // 90 02 05 08 01 the unknown field 34 follows field 6 and precedes field 1; the output is 08 01
  // 30 07 90 02 05, with both known fields sorted and the unknown one still behind field 6.
  EXPECT_EQ(reencode(c.input), to_hex(c.expected));
}

// The varint of -1 widened to 64 bits: nine bytes carry 63 bits and the tenth carries the last
// one. Several inputs send FF FF FF FF 0F instead, which is 2^32-1. Its low 32 bits read as -1,
// and the encoder writes that back in this ten-byte form.
const ByteVec kMinusOne = hex("FF FF FF FF FF FF FF FF FF 01");
// Little-endian, as fixed 32-bit fields are on the wire; the same value appears as 0x3F800000
// where a helper builds the field.
const ByteVec kFloatBits = hex("00 00 80 3F");  // 1.0f

// Shapes of the wire rules every message shares.
INSTANTIATE_TEST_SUITE_P(WireRules, ReencodeTest, testing::Values(
    Golden{"EmptyInputHasNoMatchInfo", {}, {}},
    Golden{"PresentZeroSurvives", test::in_info(hex("08 00")), test::in_info(hex("08 00"))},
    Golden{"BoolTwoBecomesOne", test::in_info(hex("A0 01 02")), test::in_info(hex("A0 01 01"))},
    Golden{"NegativeEnumTakesTenBytes", test::in_info(hex("10 FF FF FF FF 0F")),
           test::in_info(cat({hex("10"), kMinusOne}))},
    Golden{"Int32KeepsLow32Bits", test::in_info(hex("10 80 80 80 80 10")), test::in_info(hex("10 00"))},
    Golden{"RedundantContinuationShortened", test::in_info(hex("08 80 00")), test::in_info(hex("08 00"))},
    Golden{"Uint64KeepsAllBits", test::in_info(vfield(6, 0xFFFFFFFFFFFFFFFFull)),
           test::in_info(vfield(6, 0xFFFFFFFFFFFFFFFFull))},
    Golden{"LaterScalarReplaces", test::in_info(hex("08 01 08 02")), test::in_info(hex("08 02"))},
    Golden{"FieldsWrittenInNumberOrder", test::in_info(hex("30 07 08 01")), test::in_info(hex("08 01 30 07"))},
    Golden{"UnknownFieldsOfEveryWireTypeKept",
           test::in_info(cat({hex("08 01"), vfield(40, 5), key(41, 1), hex("01 02 03 04 05 06 07 08"),
                              key(42, 5), hex("01 02 03 04"), lfield(43, hex("AA BB")), key(44, 3),
                              vfield(1, 9), key(44, 4), hex("30 02")})),
           test::in_info(cat({hex("08 01"), vfield(40, 5), key(41, 1), hex("01 02 03 04 05 06 07 08"),
                              key(42, 5), hex("01 02 03 04"), lfield(43, hex("AA BB")), key(44, 3),
                              vfield(1, 9), key(44, 4), hex("30 02")}))},
    Golden{"EnvelopeField1Kept", cat({hex("08 05"), test::in_info(hex("08 01"))}),
           cat({hex("08 05"), test::in_info(hex("08 01"))})},
    Golden{"MatchInfoFields34And35Kept", test::in_info(hex("08 01 90 02 05 98 02 07")),
           test::in_info(hex("08 01 90 02 05 98 02 07"))},
    Golden{"AnUnknownFieldFollowsTheKnownFieldsBeforeIt", test::in_info(hex("30 07 90 02 05 08 01")),
           test::in_info(hex("08 01 30 07 90 02 05"))},
    Golden{"TeamScorePackedWrittenExpanded", test::in_info(hex("E2 01 03 01 02 03")),
           test::in_info(hex("E0 01 01 E0 01 02 E0 01 03"))},
    Golden{"SingularMessageOccurrencesMerge", test::in_info(hex("62 02 08 01 62 02 18 05")),
           test::in_info(hex("62 04 08 01 18 05"))},
    Golden{"RepeatedMessageOccurrencesAppend", test::in_info(hex("22 02 08 01 22 02 08 02")),
           test::in_info(hex("22 02 08 01 22 02 08 02"))}),
    [](const auto& info) { return std::string(info.param.name); });

// Match records, positions, paths and the damage matrix.
INSTANTIATE_TEST_SUITE_P(MatchRecords, ReencodeTest, testing::Values(
    Golden{"ObjectiveField3Kept", test::in_info(hex("5A 04 08 01 18 02")), test::in_info(hex("5A 04 08 01 18 02"))},
    Golden{"SecondNameReplacesFirst", test::in_info(hex("7A 06 0A 01 61 0A 01 62")),
           test::in_info(hex("7A 03 0A 01 62"))},
    Golden{"PositionWithOnlyZIsFiveBytes", test::in_player(lfield(3, lfield(10, f32field(3, 0x3F800000)))),
           test::in_player(lfield(3, cat({hex("52 05 1D"), kFloatBits})))},
    Golden{"FloatBitsSurvive", test::in_player(lfield(3, lfield(10, cat({f32field(1, 0x7F800001), f32field(2, 0x80000000), f32field(3, 0x7FC01234)})))),
           test::in_player(lfield(3, lfield(10, cat({f32field(1, 0x7F800001), f32field(2, 0x80000000), f32field(3, 0x7FC01234)}))))},
    Golden{"TeamsWithOnlyTeam", test::in_info(hex("F2 01 02 08 03")), test::in_info(hex("F2 01 02 08 03"))},
    Golden{"XPosSeparateVarintsBecomePacked", test::in_path(hex("30 01 30 02")), test::in_path(hex("32 02 01 02"))},
    Golden{"XPosTwoRunsJoin", test::in_path(hex("32 02 01 02 32 01 03")), test::in_path(hex("32 03 01 02 03"))},
    Golden{"EmptyPackedRunNotWritten", test::in_path(hex("08 01 32 00")), test::in_path(hex("08 01"))},
    Golden{"CombatTypeMinusOneInPackedRun", test::in_path(cat({hex("52 0A"), kMinusOne})),
           test::in_path(cat({hex("52 0A"), kMinusOne}))},
    Golden{"PathWrittenInShape",
           test::in_path(cat({hex("5A 01 02 4A 01 03 3A 01 04 32 01 05"), f32field(5, 1), f32field(4, 2),
                              f32field(3, 3), f32field(2, 4), hex("08 09")})),
           test::in_path(cat({hex("08 09"), f32field(2, 4), f32field(3, 3), f32field(4, 2), f32field(5, 1),
                              hex("32 01 05 3A 01 04 4A 01 03 5A 01 02")}))},
    Golden{"PathsDataWrittenInShape", test::in_paths(cat({lfield(5, hex("08 01")), hex("20 04 18 03"),
                                                          f32field(2, 0x3F800000), hex("08 02")})),
           test::in_paths(cat({hex("08 02"), f32field(2, 0x3F800000), hex("18 03 20 04"), lfield(5, hex("08 01"))}))},
    Golden{"DamageSourceFields1And3KeptInPlace",
           test::in_matrix(lfield(1, lfield(2, hex("08 01 12 02 08 02 18 03 20 04")))),
           test::in_matrix(lfield(1, lfield(2, hex("08 01 12 02 08 02 18 03 20 04"))))},
    Golden{"SourceDetailsOccurrencesMerge",
           test::in_matrix(hex("1A 05 0A 01 01 12 00 1A 06 0A 01 02 12 01 61")),
           test::in_matrix(hex("1A 09 0A 02 01 02 12 00 12 01 61"))},
    Golden{"EmptySourceDetailsStillWritten", test::in_matrix(hex("1A 00")), test::in_matrix(hex("1A 00"))},
    Golden{"MatrixWrittenInShape", test::in_matrix(hex("1A 00 12 01 05 0A 02 08 01")),
           test::in_matrix(hex("0A 02 08 01 12 01 05 1A 00"))},
    Golden{"DamageToPlayerPackedDamage", test::in_matrix(lfield(1, lfield(2, lfield(2, hex("10 07 10 08 08 03"))))),
           test::in_matrix(lfield(1, lfield(2, lfield(2, hex("08 03 12 02 07 08")))))}),
    [](const auto& info) { return std::string(info.param.name); });

// Player records and everything below them.
INSTANTIATE_TEST_SUITE_P(PlayerRecords, ReencodeTest, testing::Values(
    Golden{"PlayersFields31And33KeptBetweenTheKnownOnes",
           test::in_player(hex("08 01 40 02 FA 01 00 82 02 02 08 01 88 02 01 82 03 02 08 01")),
           test::in_player(hex("08 01 40 02 FA 01 00 82 02 02 08 01 88 02 01 82 03 02 08 01"))},
    Golden{"Field25AsTheOlderVarintKept", test::in_player(hex("B8 01 00 C8 01 03 D0 01 01")),
           test::in_player(hex("B8 01 00 C8 01 03 D0 01 01"))},
    Golden{"StatsTypeStatElementsBecomePacked",
           test::in_player(cat({f32field(21, 1), f32field(21, 2), f32field(21, 3)})),
           test::in_player(hex("AA 01 0C 01 00 00 00 02 00 00 00 03 00 00 00"))},
    Golden{"StatsTypeStatEmptyRunNotWritten", test::in_player(hex("AA 01 00")), test::in_player({})},
    Golden{"HeroDataOccurrencesMerge", test::in_player(hex("CA 01 02 08 07 CA 01 02 12 00")),
           test::in_player(hex("CA 01 04 08 07 12 00"))},
    Golden{"KillsZeroWritten", test::in_player(hex("40 00")), test::in_player(hex("40 00"))},
    Golden{"RewardsEligibleFiveBecomesOne", test::in_player(hex("D0 01 05")), test::in_player(hex("D0 01 01"))},
    Golden{"NegativeTeamTakesTenBytes", test::in_player(hex("30 FF FF FF FF 0F")),
           test::in_player(cat({hex("30"), kMinusOne}))},
    Golden{"TrackedStatsWrittenLast", test::in_player(hex("82 03 02 08 01 08 05")),
           test::in_player(hex("08 05 82 03 02 08 01"))},
    Golden{"DeathField5Kept", test::in_player(lfield(3, hex("08 01 28 09"))), test::in_player(lfield(3, hex("08 01 28 09")))},
    Golden{"DeathPosOccurrencesMerge",
           test::in_player(lfield(3, cat({lfield(10, f32field(1, 1)), lfield(10, f32field(2, 2))}))),
           test::in_player(lfield(3, lfield(10, cat({f32field(1, 1), f32field(2, 2)}))))},
    Golden{"EmptyDeathPosWritten", test::in_player(lfield(3, hex("52 00"))), test::in_player(lfield(3, hex("52 00")))},
    Golden{"EmptyPowerUpTypeWritten", test::in_player(lfield(30, hex("0A 00"))), test::in_player(lfield(30, hex("0A 00")))},
    Golden{"AccoladeMinusOne", test::in_player(lfield(27, cat({hex("10 FF FF FF FF 0F")}))),
           test::in_player(lfield(27, cat({hex("10"), kMinusOne})))},
    Golden{"RankDataField5Kept", test::in_player(lfield(32, hex("08 01 28 02"))),
           test::in_player(lfield(32, hex("08 01 28 02")))},
    Golden{"DemotionProtectionThreeBecomesOne", test::in_player(lfield(32, hex("40 03"))),
           test::in_player(lfield(32, hex("40 01")))},
    Golden{"ItemIdKeepsLow32Bits", test::in_player(lfield(4, vfield(2, 0x1'0000'0005ull))),
           test::in_player(lfield(4, hex("10 05")))},
    Golden{"HeroEquipsOccurrencesAppendItems", test::in_hero(hex("12 02 0A 00 12 02 0A 00")),
           test::in_hero(hex("12 04 0A 00 0A 00"))},
    Golden{"EmptyHeroEquipsWritten", test::in_hero(hex("12 00")), test::in_hero(hex("12 00"))},
    Golden{"EconItemIdKeeps40Bits", test::in_item(vfield(1, 1ull << 40)), test::in_item(vfield(1, 1ull << 40))},
    Golden{"EconItemFields10And17Kept", test::in_item(hex("08 01 50 02 88 01 03")),
           test::in_item(hex("08 01 50 02 88 01 03"))},
    Golden{"InteriorItemsNestTwoLevels", test::in_item(hex("6A 04 08 01 6A 00")),
           test::in_item(hex("6A 04 08 01 6A 00"))},
    Golden{"EconItemWrittenInShape", test::in_item(hex("92 01 02 08 01 80 01 07 78 06 6A 00 62 00 48 09 08 01")),
           test::in_item(hex("08 01 48 09 62 00 6A 00 78 06 80 01 07 92 01 02 08 01"))},
    Golden{"EmptyValueBytesWritten", test::in_item(lfield(12, hex("1A 00"))), test::in_item(lfield(12, hex("1A 00")))},
    Golden{"ValueBytesTakenRaw", test::in_item(lfield(12, hex("1A 02 FF FE"))), test::in_item(lfield(12, hex("1A 02 FF FE")))},
    Golden{"StatsWithOnlyTimestamp", test::in_stats(hex("08 2A")), test::in_player(hex("2A 02 08 2A"))},
    Golden{"HeadshotKillsZero", test::in_stats(hex("98 03 00")), test::in_stats(hex("98 03 00"))},
    Golden{"GoldSourcesKeepWireOrder", test::in_stats(hex("C2 02 02 08 02 C2 02 02 08 01")),
           test::in_stats(hex("C2 02 02 08 02 C2 02 02 08 01"))},
    Golden{"CustomUserStatField1Kept", test::in_stats(lfield(41, hex("08 09 10 02 18 03"))),
           test::in_stats(lfield(41, hex("08 09 10 02 18 03")))},
    Golden{"GoldSourceMinusOne", test::in_stats(lfield(40, hex("08 FF FF FF FF 0F"))),
           test::in_stats(lfield(40, cat({hex("08"), kMinusOne})))}),
    [](const auto& info) { return std::string(info.param.name); });

// A broken input and the exact text its decode must report. The text is compared whole, so a
// change of wording or of frame order fails here.
struct Failure {
  const char* name;
  ByteVec input;
  // Built from the frames, innermost field first, each followed by a colon and a space, and then
  // the description. An error met before any known field was entered has no frames, as with a lone
  // bad key in the envelope.
  std::string display;  // without the common prefix
};

void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

// Kept apart from ReencodeTest because these inputs are compared by their error and never reach
// the encoder.
class DecodeFailureTest : public testing::TestWithParam<Failure> {};

TEST_P(DecodeFailureTest, ReportsDescriptionAndFrames) {
  const Failure& c = GetParam();
  auto decoded = match_metadata_decode(c.input);
  // Has to stop the test, since there is no error to read from a decode that succeeded.
  ASSERT_FALSE(decoded.has_value());
  // The prefix is the same for every failure and stands here once, so the table holds only what
  // differs.
  EXPECT_EQ(decoded.error().display(), "failed to decode Protobuf message: " + c.display);
}

// These pieces are the outer ends of the expected texts. Each later one is built from an earlier
// one, so their order matters: strings in one file are initialized from top to bottom.
const std::string kInfo = "CMsgMatchMetaDataContents.match_info: ";
// The player's frame stands before the envelope's because the list runs from the inside out.
const std::string kPlayer = "MatchInfo.players: " + kInfo;
const std::string kPath = "Path.x_pos: CMsgMatchPlayerPathsData.paths: MatchInfo.match_paths: " + kInfo;

// Some limits behind these cases: 80 80 80 80 80 01 is 2^35, too large for a 32-bit key. A tenth
// varint byte may only add one bit, so 02 is refused. A run of length 1 holding 80 wants a byte
// beyond its own end, which exceeds the length; a run of length 5 with one byte left underflows
// the buffer. AB 02 opens a group numbered 37 and B4 02 closes 38, so the pair does not match. Six
// bytes are one and a half floats.
INSTANTIATE_TEST_SUITE_P(Texts, DecodeFailureTest, testing::Values(
    Failure{"TagZero", hex("00"), "invalid tag value: 0"},
    Failure{"TruncatedVarint", test::in_info(hex("08 80")), "MatchInfo.duration_s: " + kInfo + "invalid varint"},
    Failure{"TruncatedKey", hex("80"), "invalid varint"},
    Failure{"TenthVarintByteAboveOne", test::in_info(hex("08 FF FF FF FF FF FF FF FF FF 02")),
            "MatchInfo.duration_s: " + kInfo + "invalid varint"},
    Failure{"KeyAbove32Bits", hex("80 80 80 80 80 01"), "invalid key value: 34359738368"},
    Failure{"WireType6", hex("0E"), "invalid wire type value: 6"},
    Failure{"WireType7InMatchInfo", test::in_info(hex("0F")), kInfo + "invalid wire type value: 7"},
    Failure{"MatchInfoAsVarint", hex("10 01"), kInfo + "invalid wire type: Varint (expected LengthDelimited)"},
    Failure{"MatchInfoPastInput", hex("12 05 08 01"), kInfo + "buffer underflow"},
    Failure{"ObjectiveCreepDamageAsI32", test::in_info(lfield(11, f32field(4, 0))),
            "Objective.creep_damage: MatchInfo.objectives: " + kInfo + "invalid wire type: ThirtyTwoBit (expected Varint)"},
    Failure{"NameNotUtf8", test::in_info(lfield(15, hex("0A 01 FF"))),
            "CustomUserStatInfo.name: MatchInfo.custom_user_stats: " + kInfo +
                "invalid string value: data is not UTF-8 encoded"},
    Failure{"PositionXShort", test::in_player(lfield(3, lfield(10, hex("0D 00 00")))),
            "Position.x: Deaths.death_pos: Players.death_details: " + kPlayer + "buffer underflow"},
    Failure{"PackedRunEndsInsideVarint", test::in_path(hex("32 01 80 01")), kPath + "delimited length exceeded"},
    Failure{"PackedRunPastInput", test::in_path(hex("32 05 01")), kPath + "buffer underflow"},
    Failure{"SourceNameNotUtf8", test::in_matrix(lfield(3, hex("12 02 C3 28"))),
            "SourceDetails.source_name: CMsgMatchPlayerDamageMatrix.source_details: MatchInfo.damage_matrix: " + kInfo +
                "invalid string value: data is not UTF-8 encoded"},
    Failure{"StatsTypeStatRunOfSix", test::in_player(hex("AA 01 06 00 00 00 00 00 00 08 01")),
            "Players.stats_type_stat: " + kPlayer + "delimited length exceeded"},
    Failure{"StatsTypeStatAsVarint", test::in_player(hex("A8 01 01")),
            "Players.stats_type_stat: " + kPlayer + "invalid wire type: Varint (expected ThirtyTwoBit)"},
    Failure{"TimeToKillAsVarint", test::in_player(lfield(3, hex("10 01"))),
            "Deaths.time_to_kill_s: Players.death_details: " + kPlayer +
                "invalid wire type: Varint (expected ThirtyTwoBit)"},
    Failure{"PowerUpTypeNotUtf8", test::in_player(lfield(30, hex("0A 02 ED A0"))),
            "PowerUpBuff.type: Players.power_up_buffs: " + kPlayer + "invalid string value: data is not UTF-8 encoded"},
    Failure{"NewSlotAsLen", test::in_item(lfield(18, hex("12 00"))),
            "CsoEconItemEquipped.new_slot: CsoEconItem.equipped_state: CMsgEquippedItemList.items: "
            "CMsgPlayerHeroData.hero_equips: Players.hero_data: " + kPlayer +
                "invalid wire type: LengthDelimited (expected Varint)"},
    Failure{"HeroDataNeitherMessageNorTheOlderVarint", test::in_player(f32field(25, 0)),
            "Players.hero_data: " + kPlayer + "invalid wire type: ThirtyTwoBit (expected LengthDelimited)"},
    Failure{"StatsLevelAsI32", test::in_stats(f32field(43, 0)),
            "PlayerStats.level: Players.stats: " + kPlayer + "invalid wire type: ThirtyTwoBit (expected Varint)"},
    Failure{"StatsLongerThanInput", test::in_player(hex("2A 09 08 01")), "Players.stats: " + kPlayer + "buffer underflow"},
    Failure{"NestedFieldRunsPastItsMessage", test::in_info(hex("62 01 08 01")),
            "MatchInfo.match_paths: " + kInfo + "delimited length exceeded"},
    Failure{"LoneEndGroup", hex("0C"), "unexpected end group tag"},
    Failure{"GroupClosedByOtherNumber", test::in_info(hex("08 01 AB 02 08 01 B4 02")),
            kInfo + "unexpected end group tag"},
    Failure{"GroupNeverClosed", hex("0B 08 01"), "invalid varint"},
    Failure{"SkippedFixed64PastInput", hex("09 01 02 03"), "buffer underflow"},
    Failure{"SkippedLenPastInput", hex("0A 05 01"), "buffer underflow"}),
    [](const auto& info) { return std::string(info.param.name); });

// The byte FF occurs in no valid UTF-8 text, so it separates the two kinds of field: a bytes field
// keeps it as it is, and a string field fails the whole decode.
TEST(CodecTest, StringAndBytesDifferOnTheSameBytes) {
  // value_bytes takes what a name refuses.
  EXPECT_TRUE(match_metadata_decode(test::in_item(lfield(12, hex("1A 01 FF")))).has_value());
  EXPECT_FALSE(match_metadata_decode(test::in_info(lfield(15, hex("0A 01 FF")))).has_value());
}

// The same message type hangs below a player, the match and a team. One set of bytes is placed
// under each, so a parent that decoded it in its own way would break the equality.
TEST(CodecTest, TrackedStatDecodesAlikeUnderEveryParent) {
  // Field 1 is 5. Field 2 is 2^32-1 in five bytes, which a signed 32-bit field has to read as -1.
  const ByteVec stat = hex("08 05 10 FF FF FF FF 0F");
  auto in_players = match_metadata_decode(test::in_player(lfield(48, stat)));
  auto in_info = match_metadata_decode(test::in_info(lfield(29, stat)));
  // Goes one level deeper than the other two: field 30 is the team, and field 2 inside it is the
  // tracked stat.
  auto in_teams = match_metadata_decode(test::in_info(lfield(30, lfield(2, stat))));
  ASSERT_TRUE(in_players && in_info && in_teams);
  // at() throws on an empty list, so a stat that was lost in decoding fails the test and is not
  // read out of bounds.
  const auto& a = in_players->match_info->players.at(0).player_tracked_stats.at(0);
  const auto& b = in_info->match_info->match_tracked_stats.at(0);
  const auto& c = in_teams->match_info->teams.at(0).team_tracked_stats.at(0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b, c);
  EXPECT_EQ(a.tracked_stat_id, 5u);
  EXPECT_EQ(a.tracked_stat_value, -1);
}

// The length is computed apart from the writing, and nested messages need it before their
// contents, so the two have to agree at every level.
TEST(CodecTest, EncodedLenMatchesEncodedBytes) {
  // The input ends in a path with an empty x_pos run. The encoder leaves that run out, so the path
  // shrinks from 2 bytes to 0 and the message around it from 4 to 2. A length taken from the input
  // or counting the empty run would be wrong here.
  auto decoded = match_metadata_decode(test::in_info(hex("08 01 22 04 08 01 40 00 62 04 2A 02 32 00")));
  ASSERT_TRUE(decoded.has_value());
  // Measures the inner match info, not the envelope, so the envelope's own key and length are not
  // part of the count.
  const auto& info = *decoded->match_info;
  // Starts with one byte that must survive. It also explains the 1 in the size check below.
  std::vector<std::uint8_t> buffer = {0xEE};
  match_metadata_encode(info, buffer);
  EXPECT_EQ(buffer.size(), 1 + match_metadata_encoded_len(info));
  EXPECT_EQ(buffer[0], 0xEE);  // appended, not replaced
}

// Unknown groups nested `depth` deep inside the envelope, closed properly.
ByteVec nested_groups(int depth) {
  // A depth of 2 gives 0B 0B 0C 0C. All groups share one number, so each end tag fits the
  // innermost group still open.
  ByteVec out;
  for (int i = 0; i < depth; ++i) out.push_back(0x0B);  // field 1, start group
  for (int i = 0; i < depth; ++i) out.push_back(0x0C);  // field 1, end group
  return out;
}

// An item of hero_equips holding a chain of `levels` interior items.
ByteVec interior_chain(int levels) {
  // Starts from the innermost item and wraps outward, so `levels` counts the wrappers and the
  // chain holds one item more. One level gives 08 01 6A 02 08 01, where 6A is the key of field 13,
  // the interior item.
  ByteVec item = hex("08 01");
  for (int i = 0; i < levels; ++i) item = cat({hex("08 01"), lfield(13, item)});
  return test::in_item(item);
}

// Unknown groups and known messages draw on the same budget of 100 levels. Each limit is tested
// from both sides, the last depth that passes and the first that fails.
TEST(CodecTest, DepthLimits) {
  EXPECT_TRUE(match_metadata_decode(nested_groups(100)).has_value());
  auto deep = match_metadata_decode(nested_groups(101));
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().description, "recursion limit reached");
  // Frames name known fields only, and these groups are all unknown, so the error carries none.
  EXPECT_TRUE(deep.error().frames.empty());

  // Five messages lie on the way to the outermost item: match_info, players, hero_data,
  // hero_equips and items. With 95 interior items that makes exactly 100; one more makes 101 and
  // is refused.
  auto chain = match_metadata_decode(interior_chain(95));
  ASSERT_TRUE(chain.has_value()) << chain.error().display();
  // Encoding has to manage the same depth, with a length for every level, and give back the input
  // byte for byte.
  EXPECT_EQ(to_hex(match_metadata_encode_contents(*chain)), to_hex(interior_chain(95)));

  auto too_deep = match_metadata_decode(interior_chain(96));
  ASSERT_FALSE(too_deep.has_value());
  EXPECT_EQ(too_deep.error().description, "recursion limit reached");
  // 96 interior_item frames, then the five of the way down to the item.
  ASSERT_EQ(too_deep.error().frames.size(), 96u + 5u);
  // The front is the deepest field and the back the outermost, the same order in which the error
  // text lists them.
  EXPECT_EQ(too_deep.error().frames.front(), (DecodeFrame{"CsoEconItem", "interior_item"}));
  EXPECT_EQ(too_deep.error().frames.back(), (DecodeFrame{"CMsgMatchMetaDataContents", "match_info"}));
}

// Skipping an unknown field costs a level of its own, even for a plain varint. The five outer
// messages and the 95 wrappers use up the 100, so the innermost item has none left.
TEST(CodecTest, UnknownFieldAtTheLastLevelHitsTheLimit) {
  // An item at budget 0 may hold scalars but cannot skip an unknown field.
  ByteVec item = hex("08 01 50 01");
  // Unlike interior_chain, the wrappers hold nothing but the next item, so the unknown field at
  // the bottom is the only one that has to be skipped.
  for (int i = 0; i < 95; ++i) item = lfield(13, item);
  auto decoded = match_metadata_decode(test::in_item(item));
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().description, "recursion limit reached");
}

TEST(CodecTest, FailureReturnsNothingPartial) {
  // A valid first player and a broken second: the whole decode fails.
  auto decoded = match_metadata_decode(test::in_info(hex("22 02 08 01 22 02 08 80")));
  // The first player was complete, but the result holds either a whole message or an error, so
  // callers cannot pick up the players read before the failure.
  ASSERT_FALSE(decoded.has_value());
  // The cut field of the player, the list of players and the envelope's match_info. The frames
  // name fields and not positions, so the error does not tell which player was broken.
  EXPECT_EQ(decoded.error().frames.size(), 3u);
}

}  // namespace
}  // namespace qm::reader

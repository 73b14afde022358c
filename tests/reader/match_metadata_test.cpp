// The operations on whole match metadata copies: validation, the paths
// check and the normalising re-encode.
#include <gtest/gtest.h>

#include "reader/protoobj/match_metadata_ops.h"
#include "fixtures/wire_bytes.h"

namespace qm::reader {
namespace {

using test::ByteVec;
using test::cat;
using test::hex;
using test::lfield;
using test::to_hex;
using test::vfield;

// Flattens the result to one string, "ok" or the error text, so a table row can state success and
// failure in the same column.
std::string validate(const ByteVec& bytes) {
  auto result = match_metadata_validate(bytes);
  return result ? "ok" : result.error();
}

// The rows pin the order of the checks: decoding first, then match_info, match_id and players. An
// info with a player but match_id 0 therefore reports the id, and "no players" needs a nonzero id.
// An empty player message still counts as a player.
TEST(MatchMetadataTest, ValidationChecksInOrder) {
  // Key 30 in the rows below is field 6 as a varint, the match_id, so 30 07 sets it to 7. The
  // player is field 4 of the same message.
  const ByteVec player = lfield(4, hex("08 01"));
  struct Case {
    ByteVec input;
    std::string expected;
  } cases[] = {
      {{}, "no match_info"},
      {hex("08 01"), "no match_info"},
      {test::in_info({}), "match_id is 0"},
      {test::in_info(hex("30 00")), "match_id is 0"},
      {test::in_info(cat({hex("30 00"), player})), "match_id is 0"},
      {test::in_info(hex("30 07")), "no players"},
      {test::in_info(cat({hex("30 07"), player})), "ok"},
      {test::in_info(cat({hex("30 07"), lfield(4, {})})), "ok"},
      {hex("00"), "metadata decode failed: failed to decode Protobuf message: invalid tag value: 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(validate(c.input), c.expected) << to_hex(c.input);
}

// What counts is that an x sample exists, not its value: 30 00 is a single unpacked zero in field
// 6 and is enough. One path with a sample among empty ones also suffices, while bytes that fail to
// decode give false rather than an error.
TEST(MatchMetadataTest, HasPathsNeedsAnXSample) {
  const ByteVec empty_path = lfield(5, hex("08 01 3A 01 05 4A 01 06"));  // y and health only
  struct Case {
    ByteVec input;
    bool expected;
  } cases[] = {
      {{}, false},
      {hex("00"), false},
      {test::in_info(hex("30 01")), false},
      {test::in_paths(hex("08 01")), false},
      {test::in_paths(cat({empty_path, empty_path, empty_path})), false},
      {test::in_paths(cat({empty_path, lfield(5, hex("32 01 07")), empty_path})), true},
      {test::in_paths(cat({lfield(5, hex("30 00"))})), true},
  };
  for (const Case& c : cases) EXPECT_EQ(match_metadata_has_paths(c.input), c.expected) << to_hex(c.input);
}

// An absent match_info and a present but empty one must stay distinct: the first writes nothing,
// the second writes key 12 (field 2, length-delimited) and length 0.
TEST(MatchMetadataTest, EmptyEnvelopeEncodesToNothing) {
  auto decoded = match_metadata_decode({});
  ASSERT_TRUE(decoded.has_value());
  EXPECT_FALSE(decoded->match_info.has_value());
  EXPECT_TRUE(match_metadata_encode_contents(*decoded).empty());

  CMsgMatchMetaDataContents with_empty_info;
  with_empty_info.match_info.emplace();
  EXPECT_EQ(to_hex(match_metadata_encode_contents(with_empty_info)), "12 00");
}

// A copy holding a bit of everything, in canonical shape.
ByteVec canonical_copy() {
  // Fields are written in ascending number at every level, because the re-encode test compares
  // bytes and the encoder emits known fields in that order.
  const ByteVec stats = cat({hex("08 3C 10 90 4E"), lfield(40, hex("08 01 20 64")), lfield(41, hex("10 05 18 02"))});
  const ByteVec death = cat({hex("08 78"), test::f32field(2, 0x40400000), lfield(10, test::f32field(1, 0x41200000))});
  // An id of 1 << 40 does not fit in 32 bits, so a decoder that narrowed it would fail both the
  // round trip and the direct read.
  const ByteVec item = cat({vfield(1, 1ull << 40), lfield(12, hex("08 01 1A 01 FF")), lfield(13, hex("08 02")),
                            lfield(18, hex("08 01 10 02"))});
  // B9 60 is the varint 0x39 + (0x60 << 7) = 12345, the account id. AA 01 is the key of field 21,
  // a packed float list whose four bytes are 1.0f.
  const ByteVec player = cat({hex("08 B9 60 10 03"), lfield(3, death), lfield(4, hex("08 0A 10 D2 09")),
                              lfield(5, stats), hex("30 01 40 07"), lfield(19, hex("08 01")),
                              hex("AA 01 04 00 00 80 3F"), lfield(25, cat({hex("08 05"), lfield(2, lfield(1, item))})),
                              hex("D0 01 01"), lfield(30, hex("0A 03 61 62 63 18 01")), lfield(32, hex("20 7F")),
                              lfield(48, hex("08 01 10 02"))});
  // The explicit zeros in fields 1 and 2 have to survive; an encoder that dropped default values
  // would shorten the copy. Field 6 holds the x samples 1, 2, 3 in packed form.
  const ByteVec path = cat({hex("08 00"), test::f32field(2, 0), hex("32 03 01 02 03 52 01 01")});
  const ByteVec matrix = cat({lfield(1, cat({hex("08 01"), lfield(2, cat({lfield(2, hex("08 02 12 02 05 06")), hex("20 00")}))})),
                              hex("12 02 0A 14"), lfield(3, hex("0A 01 02 12 03 67 75 6E"))});
  // A0 1C decodes to 32 + (28 << 7) = 3616, the duration. The team scores repeat key E0 01 for
  // each value, so this list must be written unpacked, unlike the packed x samples.
  const ByteVec info = cat({hex("08 A0 1C 10 01 18 00"), lfield(4, player), lfield(4, hex("08 02")), hex("30 95 9A EF 3A"),
                            lfield(11, hex("08 03 10 2C")), lfield(12, cat({hex("08 04"), lfield(5, path)})),
                            lfield(13, matrix), lfield(15, hex("0A 01 6B 10 01")), hex("A0 01 00 E0 01 05 E0 01 07"),
                            lfield(30, hex("08 00 12 04 08 01 10 01")), lfield(33, hex("08 32 10 01"))});
  return test::in_info(info);
}

TEST(MatchMetadataTest, CanonicalCopyReencodesToItself) {
  const ByteVec input = canonical_copy();
  auto decoded = match_metadata_decode(input);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().display();
  EXPECT_EQ(to_hex(match_metadata_encode_contents(*decoded)), to_hex(input));
  // The encoded length covers only the body of match_info, so the envelope adds one key byte and
  // the length varint, which takes two bytes for a body of 128 to 16383 bytes.
  EXPECT_EQ(match_metadata_encoded_len(*decoded->match_info) + 3, input.size());  // key and a two-byte length
  EXPECT_EQ(validate(input), "ok");
  EXPECT_TRUE(match_metadata_has_paths(input));
}

TEST(MatchMetadataTest, UnknownFieldsComeBackInPlace) {
  // Envelope field 1, MatchInfo fields 34 and 35, an unknown group deep in a
  // player: each comes back as it was, after the known fields it followed,
  // while the known fields take their number order.
  const ByteVec player_with_group = cat({hex("08 01"), lfield(3, hex("08 05 A3 02 08 01 A4 02"))});
  // A3 02 and A4 02 open and close group 36 inside the player's field 3. The match_id stands
  // before the player here, so re-encoding has to swap them.
  const ByteVec noisy = cat({vfield(1, 42), lfield(2, cat({hex("30 07"), lfield(4, player_with_group),
                                                           vfield(34, 3), vfield(35, 9)}))});
  const ByteVec ordered = cat({vfield(1, 42), lfield(2, cat({lfield(4, player_with_group), hex("30 07"),
                                                             vfield(34, 3), vfield(35, 9)}))});
  auto decoded = match_metadata_decode(noisy);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().display();
  EXPECT_EQ(to_hex(match_metadata_encode_contents(*decoded)), to_hex(ordered));
  // Field 1 takes two bytes (08 2A), the match_info key one, and the length one, as this body is
  // shorter than 128 bytes.
  EXPECT_EQ(match_metadata_encoded_len(*decoded->match_info) + 4, ordered.size());  // field 1, match_info key and length
  ASSERT_EQ(decoded->match_info->unknown_fields.size(), 2u);
  // The stored bytes include the key: 34 << 3 is 272, written 90 02, then the value 3. The 6
  // equals the number of match_id, the highest known field before it, although a player (4) stands
  // directly in front.
  EXPECT_EQ(decoded->match_info->unknown_fields[0], (UnknownField{34, 6, hex("90 02 03")}));

  // Unknown fields that come first stay first.
  const ByteVec leading = test::in_info(cat({vfield(40, 1), hex("08 05")}));
  // Field 40 precedes field 1 on the wire and must not be sorted behind it.
  EXPECT_EQ(to_hex(match_metadata_encode_contents(*match_metadata_decode(leading))), to_hex(leading));
}

// A round trip alone would also pass if a value were kept in the wrong member, so this test reads
// single members of the decoded copy.
TEST(MatchMetadataTest, RecordsReadDirectly) {
  auto decoded = match_metadata_decode(canonical_copy());
  ASSERT_TRUE(decoded.has_value());
  const auto& info = *decoded->match_info;
  EXPECT_EQ(info.duration_s, 3616u);
  EXPECT_EQ(info.winning_team, 0);
  ASSERT_EQ(info.players.size(), 2u);
  const auto& player = info.players[0];
  EXPECT_EQ(player.account_id, 12345u);
  EXPECT_EQ(player.stats_type_stat, std::vector<float>{1.0f});
  ASSERT_TRUE(player.hero_data && player.hero_data->hero_equips);
  const auto& item = player.hero_data->hero_equips->items.at(0);
  EXPECT_EQ(item.id, 1ull << 40);
  ASSERT_TRUE(item.interior_item.has_value());
  EXPECT_EQ(item.interior_item->id, 2u);
  EXPECT_EQ(item.attribute.at(0).value_bytes, Bytes{0xFF});
  EXPECT_EQ(player.power_up_buffs.at(0).type, "abc");
  EXPECT_EQ(info.team_score, (std::vector<std::uint32_t>{5, 7}));
  EXPECT_EQ(info.match_paths->paths.at(0).x_pos, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_EQ(info.damage_matrix->source_details->source_name, std::vector<std::string>{"gun"});
}

}  // namespace
}  // namespace qm::reader

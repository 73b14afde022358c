// The compiled field tables: lookup rules, the invariants every table keeps,
// and agreement with the codec's schema where both describe a message.
#include <gtest/gtest.h>

#include <set>

#include "reader/fieldtables/proto_fields.h"
#include "reader/protoobj/match_metadata.h"

namespace qm::reader {
namespace {

// The lookup has two layers: an empty optional for an unknown name, and inside it an error for a
// message known to have no layout. Both are reported here as a failure and yield an empty span, so
// a caller that indexes rows should assert the size first.
std::span<const ProtoFieldEntry> table(std::string_view name) {
  auto found = proto_fields_lookup(name);
  if (!found || !*found) {
    ADD_FAILURE() << name << " has no table";
    return {};
  }
  return **found;
}

// The three counts sort each message into one group: 55 + 13 + 236 = 304. A message without a
// layout is counted first, so that its lack of rows is not taken for a message without fields.
TEST(FieldTablesTest, KnownMessages) {
  int with_rows = 0, without_fields = 0, without_layout = 0;
  for (const ProtoMessageLayout& message : proto_fields_all()) {
    if (!message.has_layout) ++without_layout;
    else if (message.rows.empty()) ++without_fields;
    else ++with_rows;
  }
  EXPECT_EQ(proto_fields_all().size(), 304u);
  EXPECT_EQ(with_rows, 55);
  EXPECT_EQ(without_fields, 13);
  EXPECT_EQ(without_layout, 236);
}

// Keeps apart the three answers that all give no rows: found but empty, known without a layout,
// and not known at all.
TEST(FieldTablesTest, LookupIsExact) {
  auto leave = proto_fields_lookup("CMsgLeaveParty");
  ASSERT_TRUE(leave.has_value());
  ASSERT_TRUE(leave->has_value());
  EXPECT_TRUE((*leave)->empty());  // found, with no fields

  auto book = proto_fields_lookup("CMsgAccountBook");
  ASSERT_TRUE(book.has_value());
  ASSERT_FALSE(book->has_value());
  EXPECT_EQ(book->error(), "no layout");

  // Near misses of a real name: other case, a trailing dot, a leading blank, a package prefix and
  // a name one letter short. CExtraMsgBlock is unknown too, although a lobby row names it as its
  // nested type.
  for (std::string_view name : {"CExtraMsgBlock", "", "cmsgmatchmetadatacontents", "CMsgMatchMetaDataContents.",
                                " CMsgMatchMetaDataContents", "citadel.CMsgMatchMetaDataContents", "CMsgMatchMetaData"
                                "Content"}) {
    EXPECT_FALSE(proto_fields_lookup(name).has_value()) << "'" << name << "'";
  }
}

TEST(FieldTablesTest, EveryTableKeepsTheInvariants) {
  for (const ProtoMessageLayout& message : proto_fields_all()) {
    // Without rows there is no lowest offset to check, and `lowest` would keep its starting value.
    if (message.rows.empty()) continue;
    SCOPED_TRACE(std::string(message.name));
    // Both sets detect duplicates through the result of insert: a number or an offset seen before
    // in the same message fails.
    std::set<std::uint32_t> numbers, offsets;
    std::uint32_t lowest = UINT32_MAX;
    bool all_repeated = true;
    for (std::size_t i = 0; i < message.rows.size(); ++i) {
      const ProtoFieldEntry& row = message.rows[i];
      EXPECT_TRUE(numbers.insert(row.field_number).second) << row.field_name;
      EXPECT_TRUE(offsets.insert(row.offset).second) << row.field_name;
      EXPECT_GE(row.offset, 16u);
      // Rows follow field numbers and not offsets, so the lowest offset has to be sought over all
      // of them. MatchInfo, for one, begins with a row at offset 272.
      lowest = std::min(lowest, row.offset);
      all_repeated = all_repeated && row.repeated;
      // A nested type is given exactly when the kind is Message, so code may rely on either one to
      // tell the other.
      EXPECT_EQ(row.nested_type.has_value(), row.kind == ProtoFieldKind::Message) << row.field_name;
      // CExtraMsgBlock is exempt because the lookup does not know it. Other nested names must be
      // found, with or without a layout.
      if (row.nested_type && *row.nested_type != "CExtraMsgBlock") {
        EXPECT_TRUE(proto_fields_lookup(*row.nested_type).has_value()) << *row.nested_type;
      }
      // Rows ascend, but for the one place the game's layout puts field 48.
      const bool tracked_stats_row = message.name == "CMsgMatchMetaDataContents.Players" && row.field_number == 48;
      // Skips two comparisons: field 48 with the row before it, and the row after it with 48,
      // since that row goes back to a lower number.
      if (i > 0 && !tracked_stats_row && message.rows[i - 1].field_number != 48) {
        EXPECT_GT(row.field_number, message.rows[i - 1].field_number) << row.field_name;
      }
    }
    // A message whose rows are all repeated begins at 16; one singular field is enough to move the
    // start to 24, or to 32 for PlayerStats.
    const std::uint32_t expected_lowest =
        all_repeated ? 16 : message.name == "CMsgMatchMetaDataContents.PlayerStats" ? 32 : 24;
    EXPECT_EQ(lowest, expected_lowest);
  }
}

TEST(FieldTablesTest, RowsOfNamedMessages) {
  auto salts = table("CMsgClientToGCGetMatchMetaDataResponse");
  ASSERT_EQ(salts.size(), 6u);
  EXPECT_EQ(salts[0].field_name, "result");
  EXPECT_EQ(salts[0].kind, ProtoFieldKind::Enum);
  for (std::size_t i = 0; i < salts.size(); ++i) {
    // Six adjacent four-byte fields, at 24, 28 and so on up to 44.
    EXPECT_EQ(salts[i].offset, 24 + 4 * i);
    if (i > 0) EXPECT_EQ(salts[i].kind, ProtoFieldKind::UInt32);
  }
  EXPECT_EQ(salts[1].field_name, "replay_salt");
  EXPECT_EQ(salts[5].field_name, "replay_processing_through");

  auto contents = table("CMsgMatchMetaDataContents");
  ASSERT_EQ(contents.size(), 1u);
  EXPECT_EQ(contents[0].field_name, "match_info");
  EXPECT_EQ(contents[0].field_number, 2u);
  EXPECT_EQ(contents[0].offset, 24u);
  EXPECT_EQ(contents[0].nested_type, "CMsgMatchMetaDataContents.MatchInfo");

  // The 33 rows end at number 35: of the numbers 1 to 35 just 7 and 31 are absent, which the loop
  // below confirms.
  auto info = table("CMsgMatchMetaDataContents.MatchInfo");
  ASSERT_EQ(info.size(), 33u);
  EXPECT_EQ(info.front().field_name, "duration_s");
  EXPECT_EQ(info.front().offset, 272u);
  EXPECT_EQ(info.back().field_name, "rank_interval");
  EXPECT_EQ(info.back().field_number, 35u);
  EXPECT_EQ(info.back().offset, 352u);
  for (const auto& row : info) EXPECT_TRUE(row.field_number != 7 && row.field_number != 31);

  auto players = table("CMsgMatchMetaDataContents.Players");
  ASSERT_EQ(players.size(), 31u);
  // Index 23 is the out-of-order row that the invariant test makes its exception for.
  EXPECT_EQ(players[23].field_number, 48u);
  EXPECT_EQ(players[23].field_name, "player_tracked_stats");

  auto lobby = table("CSOCitadelLobby");
  ASSERT_EQ(lobby.size(), 15u);
  EXPECT_EQ(lobby[5].field_name, "extra_messages");
  EXPECT_EQ(lobby[5].nested_type, "CExtraMsgBlock");
  EXPECT_TRUE(lobby[5].repeated);
  // Fixed width is a property of the wire form, so it is checked on both sides: false for the
  // repeated message, true for the id after it.
  EXPECT_FALSE(lobby[5].fixed_width);
  EXPECT_EQ(lobby[6].field_name, "server_steam_id");
  EXPECT_TRUE(lobby[6].fixed_width);  // a fixed64 on the wire

  auto history = table("CMsgClientToGCGetMatchHistoryResponse.Match");
  EXPECT_EQ(history.size(), 29u);
  // Index 19 is the twentieth row but has number 21, so one number before it is left out.
  EXPECT_EQ(history[19].field_number, 21u);
  EXPECT_EQ(history[19].field_name, "not_scored");
  EXPECT_EQ(history[19].kind, ProtoFieldKind::Bool);
  for (const auto& row : history) EXPECT_NE(row.field_name, "low_pri_pool");
  EXPECT_EQ(table("CSOCitadelParty").size(), 19u);
  EXPECT_EQ(table("CMsgMatchMetaDataContents.PlayerStats").size(), 51u);
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new ValueKind. A value outside the cases falls through to Double and then agrees only with a
// Double row.
ProtoFieldKind kind_of(const FieldCodec& field) {
  switch (field.kind) {
    case ValueKind::UInt32: return ProtoFieldKind::UInt32;
    case ValueKind::Int32: return ProtoFieldKind::Int32;
    case ValueKind::Enum: return ProtoFieldKind::Enum;
    case ValueKind::UInt64: return ProtoFieldKind::UInt64;
    case ValueKind::Bool: return ProtoFieldKind::Bool;
    case ValueKind::Float: return ProtoFieldKind::Float;
    case ValueKind::String: return ProtoFieldKind::String;
    case ValueKind::Bytes: return ProtoFieldKind::Bytes;
    case ValueKind::Message: return ProtoFieldKind::Message;
  }
  return ProtoFieldKind::Double;
}

// The game's own tables know a few fields the decoded schema leaves out;
// every other field must agree in number, name, kind and label.
TEST(FieldTablesTest, AgreeWithTheCodecSchema) {
  // Pairs of message and field number that may lack a codec field. A row outside this list without
  // a counterpart fails.
  const std::set<std::pair<std::string_view, std::uint32_t>> game_only = {
      {"CMsgMatchMetaDataContents.MatchInfo", 34}, {"CMsgMatchMetaDataContents.MatchInfo", 35},
      {"CMsgMatchMetaDataContents.Players", 31}, {"CMsgMatchMetaDataContents.Players", 33}};
  for (const MessageCodec* codec : match_metadata_codecs()) {
    SCOPED_TRACE(std::string(codec->full_name));
    // The replay file's envelope lies in no game memory: no layout.
    if (codec->full_name == "CMsgMatchMetaData") continue;
    auto rows = table(codec->full_name);
    std::size_t matched = 0;
    for (const ProtoFieldEntry& row : rows) {
      // Matches by field number, the identity of a field on the wire. Name, kind and label are
      // then compared, so a renamed field shows as a wrong name and not as a missing one.
      auto it = std::find_if(codec->fields.begin(), codec->fields.end(),
                             [&](const FieldCodec& f) { return f.number == row.field_number; });
      if (it == codec->fields.end()) {
        EXPECT_TRUE(game_only.contains({codec->full_name, row.field_number})) << row.field_name;
        continue;
      }
      ++matched;
      EXPECT_EQ(it->name, row.field_name);
      EXPECT_EQ(kind_of(*it), row.kind) << row.field_name;
      EXPECT_EQ(it->repeated, row.repeated) << row.field_name;
      if (row.nested_type) EXPECT_EQ(it->nested().full_name, *row.nested_type);
    }
    // The loop goes over the game's rows, so a codec field without a row would pass unseen. As row
    // numbers do not repeat within a table, an equal count proves that each codec field was met.
    EXPECT_EQ(matched, codec->fields.size());
  }
}

}  // namespace
}  // namespace qm::reader

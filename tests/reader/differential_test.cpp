// Our codec against libprotobuf on random messages: libprotobuf's bytes must
// decode with our codec, and our re-encoding must be exactly what
// libprotobuf writes for the same message (proto2 writes known fields in
// number order, shortest varints, declared packing). Fields our codec has no
// row for (random unknown fields of every wire type, the fields of the
// game's newer schema, the varint of the older one) must come back byte for
// byte where they were, and bytes in the opposite packing must decode to the
// same values.
#include <gtest/gtest.h>

#include <random>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/unknown_field_set.h>

#include "match_metadata_canonical.pb.h"
#include "match_metadata_flipped.pb.h"
#include "match_metadata_newer.pb.h"
#include "match_metadata_older.pb.h"
#include "reader/protoobj/match_metadata_ops.h"
#include "fixtures/wire_bytes.h"

namespace qm::reader {
namespace {

namespace pb = google::protobuf;

// Fills a message of whichever schema it is handed by walking its descriptor through reflection,
// so the same code serves the canonical, flipped, newer and older types. All choices come from one
// generator in a fixed order: the same seed and schema rebuild the same message, and an added or
// moved draw changes the messages of all seeds.
class RandomFiller {
 public:
  explicit RandomFiller(std::uint64_t seed, bool unknown_fields) : rng_(seed), unknown_fields_(unknown_fields) {}

  void fill(pb::Message& message, int depth) {
    const pb::Descriptor* type = message.GetDescriptor();
    const pb::Reflection* refl = message.GetReflection();
    for (int i = 0; i < type->field_count(); ++i) {
      const pb::FieldDescriptor* field = type->field(i);
      if (field->is_repeated()) {
        // Message elements are capped at 3 and plain values at 6, because nested lists multiply at
        // each level. A count of 0 can also be drawn, so more than 40 percent of the lists stay
        // empty.
        const int count = chance(60) ? static_cast<int>(pick(0, field->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE ? 3 : 6)) : 0;
        for (int k = 0; k < count; ++k) add_value(message, refl, field, depth);
      } else if (chance(depth < 2 ? 90 : 50)) {
        // Singular fields are set nine times in ten on the first two levels and half the time
        // below, which keeps deep trees small but still mixes present and absent fields.
        set_value(message, refl, field, depth);
      }
    }
    // fill runs again for nested messages, so unknown fields can turn up at each level and not
    // just in the outermost message.
    if (unknown_fields_ && chance(30)) add_unknown(*refl->MutableUnknownFields(&message), type, depth);
  }

 private:
  bool chance(int percent) { return pick(0, 99) < static_cast<std::uint64_t>(percent); }
  // Both ends are included, which is why chance draws from 0 to 99 and callers indexing an array
  // subtract one from its size.
  std::uint64_t pick(std::uint64_t lo, std::uint64_t hi) { return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng_); }

  // Edge values as often as ordinary ones.
  std::uint64_t u64() {
    // These values probe varint lengths: 0 to 127 fit one byte, all ones need ten, and a single
    // set bit can fall on either side of a length boundary, as 1 << 6 takes one byte and 1 << 7
    // takes two.
    switch (pick(0, 5)) {
      case 0: return 0;
      case 1: return pick(0, 127);
      case 2: return ~0ull;
      case 3: return 1ull << pick(0, 63);
      default: return rng_();
    }
  }
  std::uint32_t u32() { return static_cast<std::uint32_t>(u64()); }
  // The draw is made signed before it is negated, giving -1 to -1000. A negative int32 is
  // sign-extended on the wire and takes ten bytes, a case small positive numbers would not reach.
  std::int32_t i32() { return static_cast<std::int32_t>(chance(30) ? -static_cast<std::int64_t>(pick(1, 1000)) : u32()); }
  float f32() {
    // 0x7F800001 sets all exponent bits and the lowest mantissa bit, so whatever is or-ed in, the
    // result is a NaN. Copying the bits keeps the payload, and the tests compare serialized bytes
    // because a NaN never equals itself.
    std::uint32_t bits = chance(20) ? (0x7F800001u | u32()) : u32();  // NaN payloads too
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
  }
  std::string text() {
    // The pieces are valid UTF-8 with characters of one to four bytes. The empty piece, or a draw
    // of no pieces, gives a string field that is present with length 0.
    static const char* pieces[] = {"a", "Z", "héros", "€", "𐍈", "", " ", "abc", "\x7f"};
    std::string out;
    for (std::uint64_t n = pick(0, 4); n > 0; --n) out += pieces[pick(0, std::size(pieces) - 1)];
    return out;
  }
  std::string bytes() {
    std::string out;
    for (std::uint64_t n = pick(0, 6); n > 0; --n) out.push_back(static_cast<char>(pick(0, 255)));
    return out;
  }

  void set_value(pb::Message& m, const pb::Reflection* r, const pb::FieldDescriptor* f, int depth) {
    using F = pb::FieldDescriptor;
    switch (f->cpp_type()) {
      case F::CPPTYPE_UINT32: r->SetUInt32(&m, f, u32()); break;
      case F::CPPTYPE_INT32: r->SetInt32(&m, f, i32()); break;
      case F::CPPTYPE_UINT64: r->SetUInt64(&m, f, u64()); break;
      case F::CPPTYPE_BOOL: r->SetBool(&m, f, chance(50)); break;
      case F::CPPTYPE_FLOAT: r->SetFloat(&m, f, f32()); break;
      case F::CPPTYPE_STRING: r->SetString(&m, f, f->type() == F::TYPE_BYTES ? bytes() : text()); break;
      case F::CPPTYPE_MESSAGE:
        // The depth limit ends the recursion for message types that contain themselves. At the
        // limit a singular field is left absent, while add_value still appends its element and
        // leaves it empty.
        if (depth < 6) fill(*r->MutableMessage(&m, f), depth + 1);
        break;
      // FAIL records the failure and returns from this function only, so the fill goes on. It is
      // reached when a schema gains a field of a type not handled here, such as an enum or a
      // double.
      default: FAIL() << "unexpected field type " << f->full_name();
    }
  }

  void add_value(pb::Message& m, const pb::Reflection* r, const pb::FieldDescriptor* f, int depth) {
    using F = pb::FieldDescriptor;
    switch (f->cpp_type()) {
      case F::CPPTYPE_UINT32: r->AddUInt32(&m, f, u32()); break;
      case F::CPPTYPE_INT32: r->AddInt32(&m, f, i32()); break;
      case F::CPPTYPE_FLOAT: r->AddFloat(&m, f, f32()); break;
      case F::CPPTYPE_STRING: r->AddString(&m, f, text()); break;
      case F::CPPTYPE_MESSAGE: {
        pb::Message* element = r->AddMessage(&m, f);
        if (depth < 6) fill(*element, depth + 1);
        break;
      }
      default: FAIL() << "unexpected repeated field type " << f->full_name();
    }
  }

  void add_unknown(pb::UnknownFieldSet& set, const pb::Descriptor* type, int depth) {
    int number;
    // Draws again until the schema has no field of that number, as a known number would make the
    // field a known one. The loop ends only if the type leaves some number from 1 to 60 free.
    do number = static_cast<int>(pick(1, 60));
    while (type->FindFieldByNumber(number) != nullptr);
    switch (pick(0, 4)) {
      case 0: set.AddVarint(number, u64()); break;
      case 1: {  // a zigzag-encoded signed value
        const std::int64_t value = i32();
        // Zigzag puts the sign in the lowest bit, so small negative values stay short: -1 becomes
        // 1, 1 becomes 2 and -2 becomes 3.
        set.AddVarint(number, (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
        break;
      }
      case 2: set.AddFixed32(number, u32()); break;
      case 3: set.AddFixed64(number, u64()); break;
      default:
        // A group has no length on the wire, only a start and an end tag, so a decoder has to walk
        // its fields to find where it stops. The other branch writes the kind that states its
        // length.
        if (depth < 4 && chance(50)) {
          pb::UnknownFieldSet* group = set.AddGroup(number);
          group->AddVarint(1, u64());
          group->AddLengthDelimited(2, bytes());
        } else {
          set.AddLengthDelimited(number, bytes());
        }
    }
  }

  std::mt19937_64 rng_;
  bool unknown_fields_;
};

// The span only points into the string and copies nothing, so the string must outlive its use. The
// tests keep their serialized bytes in named variables.
std::span<const std::uint8_t> bytes_of(const std::string& wire) {
  return {reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size()};
}

std::string our_reencode(const std::string& wire) {
  auto decoded = match_metadata_decode(bytes_of(wire));
  // A failed decode comes back as text, so the caller's comparison of bytes fails and shows the
  // error, in hex like the rest.
  if (!decoded) return "error: " + decoded.error().display();
  auto out = match_metadata_encode_contents(*decoded);
  return std::string(out.begin(), out.end());
}

std::string hex_of(const std::string& s) { return test::to_hex(test::ByteVec(s.begin(), s.end())); }

// The seed bases in the tests lie a million apart, so ranges of 1500 rounds do not overlap.
constexpr int kRounds = 1500;

TEST(DifferentialTest, OurBytesAreLibprotobufBytes) {
  for (int round = 0; round < kRounds; ++round) {
    RandomFiller filler(round, false);
    qm_oracle::CMsgMatchMetaDataContents message;
    filler.fill(message, 0);
    const std::string wire = message.SerializeAsString();
    const std::string ours = our_reencode(wire);
    ASSERT_EQ(hex_of(ours), hex_of(wire)) << "seed " << round << "\n" << message.DebugString();

    // Equal bytes are then read back by libprotobuf too: it must accept them and write them once
    // more unchanged.
    qm_oracle::CMsgMatchMetaDataContents parsed;
    ASSERT_TRUE(parsed.ParseFromString(ours)) << "seed " << round;
    ASSERT_EQ(parsed.SerializeAsString(), wire) << "seed " << round;
  }
}

std::string serialized(const pb::Message& message) { return message.SerializeAsString(); }

// Random messages of each schema, with libprotobuf's unknown fields on top
// in the `noisy` rounds: our re-encoding must give back the very bytes.
template <typename Message>
void expect_reencode_is_identity(std::uint64_t seed_base, bool noisy) {
  for (int round = 0; round < kRounds; ++round) {
    RandomFiller filler(seed_base + round, noisy);
    Message message;
    filler.fill(message, 0);
    const std::string wire = serialized(message);
    // The seed used is the base plus the round: round 12 of base 1'000'000 is rebuilt with
    // 1'000'012. A failed ASSERT leaves only this helper, so a second call in the same test still
    // runs.
    ASSERT_EQ(hex_of(our_reencode(wire)), hex_of(wire)) << "seed " << round << "\n" << message.DebugString();
  }
}

TEST(DifferentialTest, UnknownFieldsStayWhereTheyWere) {
  expect_reencode_is_identity<qm_oracle::CMsgMatchMetaDataContents>(1'000'000, true);
}

TEST(DifferentialTest, FieldsOfTheNewerSchemaSurviveAReencode) {
  // To libprotobuf the newer fields are known, so it writes them in number order among the others.
  // They can therefore sit between fields the codec has rows for, where the unknown fields of the
  // noisy rounds come after the known ones.
  expect_reencode_is_identity<qm_oracle_newer::CMsgMatchMetaDataContents>(3'000'000, false);
  expect_reencode_is_identity<qm_oracle_newer::CMsgMatchMetaDataContents>(4'000'000, true);
}

TEST(DifferentialTest, MatchesOfTheOlderSchemaDecodeInFull) {
  expect_reencode_is_identity<qm_oracle_older::CMsgMatchMetaDataContents>(5'000'000, false);
}

// Hand-made messages of the three shapes real files take, each decoded,
// written back and compared with libprotobuf's bytes.
TEST(DifferentialTest, ReferenceMessagesOfRealShapes) {
  qm_oracle_newer::CMsgMatchMetaDataContents newer;
  auto* info = newer.mutable_match_info();
  info->set_match_id(54331746);
  info->set_duration_s(2088);
  info->set_ranked_type(1);
  info->set_rank_interval(1);
  for (int slot = 0; slot < 2; ++slot) {
    auto* player = info->add_players();
    player->set_account_id(1000 + slot);
    // Slot 0 sets the field to 0 explicitly. Proto2 tracks presence, so that zero is written and
    // must come back instead of being dropped as a default.
    player->set_player_slot(slot);
    player->mutable_player_rank_data()->set_initial_display_rank(71);
    auto* grant = player->add_hero_xp_rewards()->mutable_xp_grant();
    grant->set_hero_id(58);
    grant->set_xp_grant(1250);
    grant->set_reason(2);
    player->set_player_match_outcome(slot == 0 ? 1 : 2);
    player->add_player_tracked_stats()->set_tracked_stat_id(7);
  }

  qm_oracle_older::CMsgMatchMetaDataContents older;
  auto* old_info = older.mutable_match_info();
  old_info->set_match_id(31000001);
  for (int slot = 0; slot < 3; ++slot) {
    auto* player = old_info->add_players();
    player->set_player_slot(slot);
    player->set_abandon_match_time_s(0);
    // The values are 3, 203 and 403, so the varint takes one byte for the first player and two for
    // the others.
    player->set_ranked_badge_detail(3 + slot * 200);
    player->set_rewards_eligible(true);
  }

  struct Case {
    const char* name;
    std::string wire;
    std::size_t players;
  } cases[] = {{"the four fields of the newer schema", serialized(newer), 2},
               {"players of the older schema", serialized(older), 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto decoded = match_metadata_decode(
        bytes_of(c.wire));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().display();
    // Matching bytes alone would not show that the players were decoded, since fields without a
    // row are also given back as they came. The count checks the decoded structure.
    EXPECT_EQ(decoded->match_info->players.size(), c.players);
    EXPECT_EQ(hex_of(our_reencode(c.wire)), hex_of(c.wire));
  }

  // The replay service's file around the newer contents: read through the
  // envelope, its contents written back whole.
  qm_oracle::CMsgMatchMetaData file;
  file.set_version(1);
  // The contents are serialized first and stored as one bytes field, so reading the file means
  // decoding twice: the envelope, then the message inside it.
  file.set_match_details(serialized(newer));
  file.set_match_id(54331746);
  const std::string file_wire = serialized(file);
  auto read = match_metadata_file_decode(
      bytes_of(file_wire));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->version, 1u);
  EXPECT_EQ(read->match_id, 54331746u);
  const auto details = match_metadata_encode_contents(read->contents);
  EXPECT_EQ(hex_of(std::string(details.begin(), details.end())), hex_of(serialized(newer)));

  // Neither the contents themselves nor a file without its match id read as a file.
  const std::string contents_wire = serialized(newer);
  EXPECT_FALSE(match_metadata_file_decode(
      bytes_of(contents_wire)));
  // Clearing removes the field from the wire instead of writing a 0; the version and the details
  // are still there.
  file.clear_match_id();
  const std::string without_id = serialized(file);
  EXPECT_FALSE(match_metadata_file_decode(
      bytes_of(without_id)));
}

TEST(DifferentialTest, OppositePackingDecodesToTheSameValues) {
  for (int round = 0; round < kRounds; ++round) {
    RandomFiller filler(round + 2'000'000, false);
    qm_oracle_flipped::CMsgMatchMetaDataContents flipped;
    filler.fill(flipped, 0);
    const std::string wire = flipped.SerializeAsString();
    qm_oracle::CMsgMatchMetaDataContents canonical;
    // A protobuf parser takes repeated numbers packed or unpacked whatever the schema declares, so
    // libprotobuf can turn the flipped bytes into the canonical message that serves as the
    // reference.
    ASSERT_TRUE(canonical.ParseFromString(wire));
    // The comparison is with the canonical bytes and not with the input: our encoder must use the
    // declared packing whichever form it read.
    ASSERT_EQ(hex_of(our_reencode(wire)), hex_of(canonical.SerializeAsString())) << "seed " << round;
  }
}

// The tables and the schema libprotobuf was given must agree row for row.
TEST(DifferentialTest, TablesMatchTheReferenceSchema) {
  // This pool holds the schemas compiled into the program. The package name qm_oracle picks the
  // canonical one among the generated variants.
  const pb::DescriptorPool* pool = pb::DescriptorPool::generated_pool();
  int checked = 0;
  for (const MessageCodec* codec : match_metadata_codecs()) {
    const pb::Descriptor* type = pool->FindMessageTypeByName("qm_oracle." + std::string(codec->full_name));
    ASSERT_NE(type, nullptr) << codec->full_name;
    // Equal counts, together with rows that are each found by number and strictly rising, prove a
    // one-to-one match: a schema field without a row would leave the counts different.
    ASSERT_EQ(static_cast<int>(codec->fields.size()), type->field_count()) << codec->full_name;
    std::uint32_t previous = 0;
    for (const FieldCodec& row : codec->fields) {
      const pb::FieldDescriptor* field = type->FindFieldByNumber(static_cast<int>(row.number));
      ASSERT_NE(field, nullptr) << codec->full_name << " " << row.number;
      EXPECT_EQ(field->name(), row.name);
      EXPECT_EQ(field->is_repeated(), row.repeated) << field->full_name();
      EXPECT_EQ(field->is_packed(), row.packed) << field->full_name();
      EXPECT_GT(row.number, previous) << "rows out of order in " << codec->full_name;
      previous = row.number;
      if (row.kind == ValueKind::Message) {
        // nested is a function that returns the codec of the inner message, so it has to be
        // checked before the next line calls it.
        ASSERT_NE(row.nested, nullptr);
        EXPECT_EQ("qm_oracle." + std::string(row.nested().full_name), field->message_type()->full_name());
      }
    }
    ++checked;
  }
  // A fixed total keeps the loop from passing over an empty or shortened list. It has to change
  // whenever a codec is added or removed.
  EXPECT_EQ(checked, 36);
}

}  // namespace
}  // namespace qm::reader

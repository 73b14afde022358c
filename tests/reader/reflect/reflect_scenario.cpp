/*
 * Supplies the reflection tests with schema images, filled messages and a comparison of decoded
 * JSON with walked JSON. An image pairs a file descriptor with the memory shape of its messages:
 * two come from libprotobuf's generated tables, and the third is assembled here row by row from
 * the compiled field tables. The sample messages are filled through the generated setters, which
 * also mark presence, so a zero that was set differs from a field left alone. json_agrees then
 * recurses through both JSON trees, with the decoded one deciding which keys are looked at.
 */
#include "reflect_scenario.h"

#include "reader/fieldtables/proto_fields.h"
#include "reader/reflect_live/live_reflection.h"

namespace qm::reader::test {
namespace {

namespace pb = google::protobuf;
using FieldProto = pb::FieldDescriptorProto;

// The kind says how a value lies in memory, not how it is encoded, so Int32 comes out as plain
// TYPE_INT32, never as the zigzag or fixed-width types.
FieldProto::Type type_of(ProtoFieldKind kind) {
  switch (kind) {
    case ProtoFieldKind::UInt32: return FieldProto::TYPE_UINT32;
    case ProtoFieldKind::Int32: return FieldProto::TYPE_INT32;
    case ProtoFieldKind::UInt64: return FieldProto::TYPE_UINT64;
    case ProtoFieldKind::Int64: return FieldProto::TYPE_INT64;
    case ProtoFieldKind::Float: return FieldProto::TYPE_FLOAT;
    case ProtoFieldKind::Double: return FieldProto::TYPE_DOUBLE;
    case ProtoFieldKind::Bool: return FieldProto::TYPE_BOOL;
    case ProtoFieldKind::Enum: return FieldProto::TYPE_ENUM;
    case ProtoFieldKind::String: return FieldProto::TYPE_STRING;
    case ProtoFieldKind::Bytes: return FieldProto::TYPE_BYTES;
    case ProtoFieldKind::Message: return FieldProto::TYPE_MESSAGE;
  }
  // Reached only by a value outside the listed enumerators. With no default case, compilers can
  // warn when a new kind lacks its line.
  return FieldProto::TYPE_DOUBLE;
}

}  // namespace

ProtoFileImage sample_image() { return fake_game::proto_file_image(descriptor_table_reflect_5ffixture_2eproto); }

ProtoFileImage metadata_image() {
  return fake_game::proto_file_image(descriptor_table_match_5fmetadata_5fcanonical_2eproto);
}

ProtoFileImage compiled_image(std::initializer_list<std::string_view> messages) {
  ProtoFileImage image;
  // In proto2 an optional field has explicit presence, which fits the has-bit each singular row
  // gets below.
  image.descriptor.set_syntax("proto2");
  for (std::string_view name : messages) {
    auto table = proto_fields_lookup(name);
    if (!table || !*table) ADD_FAILURE() << name << " has no compiled table";
    pb::DescriptorProto& message = *image.descriptor.add_message_type();
    message.set_name(std::string(name));
    fake_game::ProtoMessageShape shape;
    shape.full_name = name;
    // The has-bits sit at offset 16 of the object, and bits are numbered from 0 in row order for
    // each message.
    shape.has_bits_offset = 16;
    std::uint32_t next_bit = 0;
    for (const ProtoFieldEntry& row : **table) {
      FieldProto& field = *message.add_field();
      field.set_name(std::string(row.field_name));
      field.set_number(static_cast<int>(row.field_number));
      field.set_label(row.repeated ? FieldProto::LABEL_REPEATED : FieldProto::LABEL_OPTIONAL);
      field.set_type(type_of(row.kind));
      // The leading dot marks a fully qualified name. The file has no package, so "." plus the
      // bare message name resolves at top level.
      if (row.nested_type) field.set_type_name("." + std::string(*row.nested_type));
      // field_offsets and has_bits run parallel to the descriptor's fields, one entry per row in
      // the same order, so skipping a row in one would shift the rest.
      shape.field_offsets.push_back(row.offset);
      // Repeated fields have no presence and use up no bit: rows optional, repeated, optional get
      // 0, kNoEntry, 1.
      shape.has_bits.push_back(row.repeated ? fake_game::kNoEntry : next_bit++);
    }
    image.messages.push_back(std::move(shape));
  }
  return image;
}

qm_reflect::Sample sample_full() {
  qm_reflect::Sample s;
  s.set_f_double(-2.5);
  s.set_f_float(1.25f);
  s.set_f_int32(-1);
  s.set_f_int64(-5);
  // Above the int32 maximum of 2147483647, so a signed reading would turn it negative.
  s.set_f_uint32(4000000000u);
  s.set_f_uint64(18446744073709551615ull);
  // Zigzag maps -7 to 13 on the wire, so decoding it as a plain varint would give 13.
  s.set_f_sint32(-7);
  s.set_f_sint64(-9000000000ll);
  s.set_f_fixed32(0xDEADBEEFu);
  s.set_f_fixed64(0x0123456789ABCDEFull);
  s.set_f_sfixed32(-3);
  s.set_f_sfixed64(-4);
  s.set_f_bool(true);
  s.set_f_enum(qm_reflect::Sample::COLOUR_BLUE);
  s.set_f_string("a string longer than sixteen bytes");
  // The explicit length 7 is needed because the first byte is NUL; a bare literal would give an
  // empty string.
  s.set_f_bytes(std::string("\x00\xff\xfe raw", 7));
  auto* part = s.mutable_part();
  // Present with its default value: the has-bit, not the value, decides that it is written.
  part->set_id(0);
  part->set_label("short");
  part->mutable_tag()->set_value(7);
  part->add_tags()->set_note("first tag");
  // An element with no field set still counts, and travels as a length of 0.
  part->add_tags();
  s.add_parts()->set_id(1);
  s.add_parts()->set_label("");
  for (int v : {0, 1, 300}) s.add_packed_int32(v);
  for (int v : {-1, 2}) s.add_packed_sint32(v);
  for (long long v : {-3ll, 4ll}) s.add_packed_sint64(v);
  for (unsigned v : {1u, 0xFFFFFFFFu}) s.add_packed_fixed32(v);
  for (long long v : {-1ll, 2ll}) s.add_packed_sfixed64(v);
  // -0.0 equals 0.0 in a comparison and differs in the sign bit alone, yet as a repeated element
  // it is kept.
  for (double v : {0.5, -0.0}) s.add_packed_double(v);
  for (bool v : {true, false}) s.add_packed_bool(v);
  s.add_packed_enum(qm_reflect::Sample::COLOUR_RED);
  s.add_packed_enum(qm_reflect::Sample::COLOUR_NONE);
  for (unsigned long long v : {1ull, 18446744073709551615ull}) s.add_unpacked_uint64(v);
  s.add_unpacked_int64(-1);
  for (float v : {0.0f, 3.5f}) s.add_unpacked_float(v);
  s.add_unpacked_fixed64(5);
  s.add_unpacked_sfixed32(-8);
  s.add_unpacked_uint32(0);
  for (const char* name : {"", "x", "a name longer than sixteen"}) s.add_names(name);
  s.add_blobs(std::string("\xff\x00", 2));
  s.add_blobs("");
  return s;
}

qm_reflect::Sample sample_zeros() {
  qm_reflect::Sample s;
  s.set_f_double(0);
  s.set_f_float(0);
  s.set_f_int32(0);
  s.set_f_int64(0);
  s.set_f_uint32(0);
  s.set_f_uint64(0);
  s.set_f_sint32(0);
  s.set_f_sint64(0);
  s.set_f_fixed32(0);
  s.set_f_fixed64(0);
  s.set_f_sfixed32(0);
  s.set_f_sfixed64(0);
  s.set_f_bool(false);
  s.set_f_enum(qm_reflect::Sample::COLOUR_NONE);
  s.set_f_string("");
  s.set_f_bytes("");
  // Calling the mutable accessor is enough to create the sub-message and mark it present, though
  // nothing in it is set.
  s.mutable_part();
  return s;
}

qm_oracle::CMsgMatchMetaDataContents::MatchInfo match_info_sample() {
  qm_oracle::CMsgMatchMetaDataContents::MatchInfo info;
  info.set_match_id(31415926);
  info.set_duration_s(1834);
  info.set_winning_team(0);
  info.set_match_outcome(0);
  info.set_start_time(1700000000);
  info.add_team_score(0);
  info.add_team_score(2);
  // Slot 0 gives a player whose slot, team and kills are zero but present; slot 1 gives 1, 1 and
  // 3.
  for (unsigned slot : {0u, 1u}) {
    auto* player = info.add_players();
    player->set_account_id(1000 + slot);
    player->set_player_slot(slot);
    player->set_team(static_cast<int>(slot));
    player->set_kills(slot * 3);
    player->set_hero_id(7 + slot);
    auto* item = player->add_items();
    item->set_game_time_s(60);
    // The top bit is set, so reading the id as signed 32-bit would show a negative number.
    item->set_item_id(0xCAFE0000u + slot);
    auto* stats = player->add_stats();
    stats->set_time_stamp_s(600);
    stats->set_net_worth(0);
    player->add_stats_type_stat(1.5f);
    player->add_power_up_buffs()->set_type("modifier_power_up_long_name");
  }
  auto* path = info.mutable_match_paths()->add_paths();
  path->set_player_slot(1);
  for (unsigned x : {10u, 20u, 30u}) path->add_x_pos(x);
  return info;
}

std::vector<testing::LoggedEvent> reflect_events(const testing::LogCapture& capture) {
  std::vector<testing::LoggedEvent> out;
  for (auto& event : capture.events())
    if (event.target == kReflectTarget) out.push_back(event);
  return out;
}

::testing::AssertionResult json_agrees(const Json& decoded, const Json& walked) {
  if (decoded.is_object()) {
    if (!walked.is_object()) return ::testing::AssertionFailure() << "walked " << walked.dump() << ", not an object";
    for (auto& [key, value] : decoded.items()) {
      if (!walked.contains(key)) return ::testing::AssertionFailure() << "the walk has no " << key;
      // The path is added while the recursion unwinds, so it reads from the inside out: a mismatch
      // in parts[1].id ends with " in id at [1] in parts".
      if (auto agrees = json_agrees(value, walked[key]); !agrees) return agrees << " in " << key;
    }
    return ::testing::AssertionSuccess();
  }
  if (decoded.is_array()) {
    // Unlike objects, arrays must match in length: a surplus element on either side is a failure.
    if (!walked.is_array() || walked.size() != decoded.size())
      return ::testing::AssertionFailure() << decoded.dump() << " vs " << walked.dump();
    for (std::size_t i = 0; i < decoded.size(); ++i)
      if (auto agrees = json_agrees(decoded[i], walked[i]); !agrees) return agrees << " at [" << i << "]";
    return ::testing::AssertionSuccess();
  }
  // A decoded -1 cast to 32 bits is 4294967295, which equals the walk's unsigned rendering of the
  // same bits. A negative number against any other unsigned value falls through to the plain
  // comparison.
  if (decoded.is_number_integer() && decoded.get<std::int64_t>() < 0 && walked.is_number_unsigned() &&
      static_cast<std::uint32_t>(decoded.get<std::int64_t>()) == walked.get<std::uint64_t>())
    return ::testing::AssertionSuccess();
  if (decoded == walked) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << decoded.dump() << " vs " << walked.dump();
}

}  // namespace qm::reader::test

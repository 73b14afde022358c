/*
 * Ties protobuf field numbers to members of the demo message structs, for the shared codec to
 * decode by. Each message has an array of fields and a MessageCodec built over it, and the
 * message_codec overloads hand these out by message type. The tables are constexpr, so there is no
 * state to set up and no order of calls to keep.
 */
#include "reader/replay/demo_messages.h"

namespace qm::reader {
namespace {

using Tables = CDemoStringTables;

// The number is the field's key on the wire. Unknown fields are skipped, so a number the sender
// does not use leaves the member empty instead of failing.
constexpr FieldCodec kPacketFields[] = {
    field<&CDemoPacket::data>(3, "data"),
};
constexpr MessageCodec kPacket{"CDemoPacket", "CDemoPacket", kPacketFields, slots_of<kPacketFields>};

constexpr FieldCodec kItemFields[] = {
    field<&Tables::Item::str>(1, "str"),
    field<&Tables::Item::data>(2, "data"),
};
constexpr MessageCodec kItem{"CDemoStringTables.items_t", "items_t", kItemFields, slots_of<kItemFields>};

constexpr FieldCodec kTableFields[] = {
    field<&Tables::Table::table_name>(1, "table_name"),
    field<&Tables::Table::items>(2, "items"),
    field<&Tables::Table::items_clientside>(3, "items_clientside"),
    field<&Tables::Table::table_flags>(4, "table_flags"),
};
constexpr MessageCodec kTable{"CDemoStringTables.table_t", "table_t", kTableFields, slots_of<kTableFields>};

constexpr FieldCodec kTablesFields[] = {
    field<&Tables::tables>(1, "tables"),
};
constexpr MessageCodec kTables{"CDemoStringTables", "CDemoStringTables", kTablesFields, slots_of<kTablesFields>};

constexpr FieldCodec kFullPacketFields[] = {
    field<&CDemoFullPacket::string_table>(1, "string_table"),
    field<&CDemoFullPacket::packet>(2, "packet"),
};
constexpr MessageCodec kFullPacket{"CDemoFullPacket", "CDemoFullPacket", kFullPacketFields, slots_of<kFullPacketFields>};

// Declared in protobuf's expanded form, where each value carries its own tag: ids 7 and 9 make two
// tagged entries, not one length-prefixed run.
constexpr FieldCodec kBannedHeroesFields[] = {
    field<&CCitadelUserMsgBannedHeroes::banned_hero_ids>(1, "banned_hero_ids", Packing::Expanded),
};
constexpr MessageCodec kBannedHeroes{"CCitadelUserMsgBannedHeroes", "CCitadelUserMsgBannedHeroes", kBannedHeroesFields,
                                     slots_of<kBannedHeroesFields>};

}  // namespace

// The unnamed tag argument serves only to pick the overload. The reference stays valid for the
// whole program, as the tables have static storage.
const MessageCodec& message_codec(CodecTag<CDemoPacket>) { return kPacket; }
const MessageCodec& message_codec(CodecTag<CDemoStringTables>) { return kTables; }
const MessageCodec& message_codec(CodecTag<CDemoStringTables::Item>) { return kItem; }
const MessageCodec& message_codec(CodecTag<CDemoStringTables::Table>) { return kTable; }
const MessageCodec& message_codec(CodecTag<CDemoFullPacket>) { return kFullPacket; }
const MessageCodec& message_codec(CodecTag<CCitadelUserMsgBannedHeroes>) { return kBannedHeroes; }

}  // namespace qm::reader

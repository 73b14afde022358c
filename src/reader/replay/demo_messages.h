#pragma once
// The few demo-file messages the ban scan reads, decoded by the same codec
// as the match metadata: unknown fields skipped, strings checked as UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "reader/protoobj/codec.h"

namespace qm::reader {

// Packet data is read in place: it can be tens of megabytes, and the scan
// keeps the frame it came from until the walk is done.
struct CDemoPacket {
  std::optional<BytesView> data;  // the packet's network messages
  bool operator==(const CDemoPacket&) const = default;
};

struct CDemoStringTables {
  struct Item {
    std::optional<std::string> str;
    std::optional<Bytes> data;
    bool operator==(const Item&) const = default;
  };
  struct Table {
    std::optional<std::string> table_name;
    std::vector<Item> items;
    std::vector<Item> items_clientside;
    std::optional<std::int32_t> table_flags;
    bool operator==(const Table&) const = default;
  };
  std::vector<Table> tables;
  bool operator==(const CDemoStringTables&) const = default;
};

struct CDemoFullPacket {
  std::optional<CDemoStringTables> string_table;
  std::optional<CDemoPacket> packet;
  bool operator==(const CDemoFullPacket&) const = default;
};

// Network message 366 of a packet: the heroes banned in the match.
struct CCitadelUserMsgBannedHeroes {
  std::vector<std::uint32_t> banned_hero_ids;
  bool operator==(const CCitadelUserMsgBannedHeroes&) const = default;
};

inline constexpr std::uint32_t kBannedHeroesMessageType = 366;

const MessageCodec& message_codec(CodecTag<CDemoPacket>);
const MessageCodec& message_codec(CodecTag<CDemoStringTables>);
const MessageCodec& message_codec(CodecTag<CDemoStringTables::Item>);
const MessageCodec& message_codec(CodecTag<CDemoStringTables::Table>);
const MessageCodec& message_codec(CodecTag<CDemoFullPacket>);
const MessageCodec& message_codec(CodecTag<CCitadelUserMsgBannedHeroes>);

}  // namespace qm::reader

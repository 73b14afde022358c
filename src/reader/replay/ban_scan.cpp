/*
 * Streams a replay, decompresses it on the fly and stops at the first message that lists banned
 * heroes. The download is wrapped in a decoder chosen by its leading bytes, then walked frame by
 * frame; packet frames are expanded if needed, decoded, and their bits searched for the message.
 * Broken framing or a failed read ends the scan with an error, while a damaged packet is merely
 * passed over. Reaching the end or the cap without bans is a success with no value.
 */
#include "reader/replay/ban_scan.h"

#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "diag/log.h"
#include "platform/data_dir.h"
#include "reader/replay/bit_reader.h"
#include "reader/replay/decompress.h"
#include "reader/replay/demo_messages.h"
#include "reader/replay/http_stream.h"

namespace qm::reader {
namespace {

constexpr std::string_view kTarget = QM_TARGET("reader::replay");
constexpr std::uint8_t kDemoMagic[8] = {'P', 'B', 'D', 'E', 'M', 'S', '2', 0};
constexpr std::uint8_t kZstdMagic[4] = {0x28, 0xB5, 0x2F, 0xFD};
constexpr std::size_t kStreamBuffer = 1u << 20;
// A flag added to the command number, removed before the kind is compared: command 71 is kind 7
// with a compressed body.
constexpr std::uint64_t kSnappyBit = 64;

bool is_packet_kind(std::uint32_t kind) { return kind == 7 || kind == 8 || kind == 13; }

// The network messages of one packet; the first banned-heroes message with a
// hero wins. Damage ends this packet's walk, never the scan.
std::optional<std::vector<std::uint32_t>> bans_in_packet(BytesView data) {
  BitReader bits(data.data, data.size);
  std::vector<std::uint8_t> payload;
  while (bits.bits_left() >= 8) {
    const std::uint32_t type = bits.read_ubitvar();
    const std::uint32_t size = bits.read_varint32();
    // Checked before the payload buffer is resized, so a false size cannot cause a huge
    // allocation. The division rounds down: with 20 bits left, a size of 2 passes and 3 ends the
    // walk.
    if (bits.bits_left() / 8 < size) break;
    if (type != kBannedHeroesMessageType) {
      bits.skip_bits(std::size_t{size} * 8);
      continue;
    }
    bits.read_bytes(payload, size);
    auto message = decode_message<CCitadelUserMsgBannedHeroes>(payload);
    // A message that fails to decode or lists no hero does not end the search; the loop goes on
    // behind it.
    if (message && !message->banned_hero_ids.empty()) return std::move(message->banned_hero_ids);
  }
  return std::nullopt;
}

// The packet data of a frame body (a view into it), or nothing when the
// frame is damaged.
std::optional<BytesView> packet_data(std::uint32_t kind, const std::uint8_t* body, std::size_t size) {
  std::span<const std::uint8_t> bytes(body, size);
  // Kind 13 wraps its packet in an outer message and may lack it; the other kinds are the packet
  // itself.
  if (kind == 13) {
    auto full = decode_message<CDemoFullPacket>(bytes);
    if (!full || !full->packet) return std::nullopt;
    return full->packet->data;
  }
  auto packet = decode_message<CDemoPacket>(bytes);
  if (!packet) return std::nullopt;
  return packet->data;
}

}  // namespace

std::string replay_url(std::string_view host_pattern, std::uint32_t cluster_id, std::uint64_t match_id,
                       std::uint32_t replay_salt) {
  std::string host(host_pattern);
  // Replaces the first placeholder only: with cluster 12, "a{}b" becomes "a12b". A pattern without
  // one is used unchanged.
  if (auto at = host.find("{}"); at != std::string::npos) host.replace(at, 2, std::to_string(cluster_id));
  return fmt::format("http://{}/1422450/{}_{}.dem.bz2", host, match_id, replay_salt);
}

std::string replay_host_pattern() {
  const char* host = platform::env_nonempty(kReplayHostVariable);
  return host ? host : QM_REPLAY_HOST_PATTERN;
}

// Seven bits per byte, lowest group first, with the high bit meaning that more follow. The bytes
// AC 02 give 44 + (2 << 7) = 300.
Result<std::optional<std::uint64_t>> demo_read_varint(BufferedReader& stream) {
  std::uint64_t value = 0;
  for (unsigned shift = 0;; shift += 7) {
    auto byte = stream.read_byte();
    if (!byte) return Errf("varint read: {}", byte.error());
    if (!*byte) {
      // The end of the stream is clean only before the first byte; after that a value was cut off.
      if (shift == 0) return std::optional<std::uint64_t>{};
      return Err("eof mid-varint");
    }
    value |= static_cast<std::uint64_t>(**byte & 0x7F) << (shift % 64);
    if ((**byte & 0x80) == 0) return std::optional<std::uint64_t>{value};
    // Shift 63 is the last one reached, so a tenth byte that still asks for more is refused.
    if (shift > 56) return Err("varint too long");
  }
}

BanScan scan_demo_for_bans(ByteSource& demo) {
  BufferedReader stream(demo, kStreamBuffer);
  std::uint8_t header[16];
  if (auto read = stream.read_exact(header, sizeof header); !read) return Errf("read header: {}", read.error());
  if (std::memcmp(header, kDemoMagic, sizeof kDemoMagic) != 0) {
    return Errf("bad demo magic: [{:02x}]", fmt::join(header, header + 8, ", "));
  }

  // Counts the header and the frame bodies at their size in the stream, before any Snappy
  // expansion; the varints in front of each frame are not counted.
  std::uint64_t total = sizeof header;
  // Both reused from frame to frame.
  ByteBuffer body;
  ByteBuffer expanded;
  while (true) {
    if (total >= kBanScanCap) {
      log::info(kTarget, "stream_extract_bans: hit {}-byte cap without bans", kBanScanCap);
      return std::optional<std::vector<std::uint32_t>>{};
    }
    auto command = TRY(demo_read_varint(stream));
    if (!command) return std::optional<std::vector<std::uint32_t>>{};
    // The tick is read just to get past it. The test is for presence, so a tick of 0 is fine.
    if (!TRY(demo_read_varint(stream))) return Err("eof mid-frame (tick)");
    auto size = TRY(demo_read_varint(stream));
    if (!size) return Err("eof mid-frame (size)");
    if (*size > kDemoFrameMax) return Errf("implausible frame size {}", *size);

    const std::uint32_t kind = static_cast<std::uint32_t>(*command & ~kSnappyBit);
    body.clear();
    // Frames the scan does not look at are read past without keeping them.
    auto read = is_packet_kind(kind) ? stream.read_exact(body, *size) : stream.skip_exact(*size);
    if (!read) return Errf("read frame body: {}", read.error());
    total += *size;
    if (!is_packet_kind(kind)) continue;

    const std::uint8_t* bytes = body.data();
    std::size_t length = body.size();
    if (*command & kSnappyBit) {
      // The whole body has been consumed already, so the next read starts at a frame boundary even
      // when this one cannot be expanded.
      if (!snappy_expand(bytes, length, expanded)) continue;
      bytes = expanded.data();
      length = expanded.size();
    }
    // The result may point into body or expanded, so it has to be used before the next frame
    // overwrites them.
    auto data = packet_data(kind, bytes, length);
    if (!data) continue;
    if (auto bans = bans_in_packet(*data)) {
      log::debug(kTarget, "stream_extract_bans: bans found at {} KB decompressed", total / 1024);
      return bans;
    }
  }
}

BanScan stream_extract_bans_at(const std::string& url) {
  auto body = TRY(http_get_stream(url));

  // Four bytes decide the decoder; both then read those bytes first.
  std::vector<std::uint8_t> first(4);
  std::size_t have = 0;
  // One read may return fewer bytes than asked for, so it repeats until four are there or the
  // stream ends.
  while (have < first.size()) {
    const std::size_t n = TRY(body->read(first.data() + have, first.size() - have));
    if (n == 0) break;
    have += n;
  }
  // Drops the unfilled tail of a stream shorter than four bytes, which then goes to the bzip2
  // decoder.
  first.resize(have);
  const bool zstd = have == 4 && std::memcmp(first.data(), kZstdMagic, 4) == 0;
  // Keeps a reference to the download, so body has to outlive it.
  PrefixedSource compressed(std::move(first), *body);
  std::unique_ptr<ByteSource> demo = zstd ? TRY(zstd_source(compressed)) : bzip2_source(compressed);
  return scan_demo_for_bans(*demo);
}

BanScan stream_extract_bans(std::uint32_t cluster_id, std::uint64_t match_id, std::uint32_t replay_salt) {
  return stream_extract_bans_at(replay_url(replay_host_pattern(), cluster_id, match_id, replay_salt));
}

}  // namespace qm::reader

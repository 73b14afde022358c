// The ban scan: frame walking over crafted demo streams, and whole replays
// downloaded from a loopback replay service.
#include <gtest/gtest.h>

#include <map>

#include "demo_writer.h"
#include "fixtures/fake_http_server.h"
#include "fixtures/log_capture.h"
#include "reader/replay/ban_scan.h"
#include "reader/replay/decompress.h"

namespace qm::reader {
namespace {

using fixture::banned_heroes_message;
using fixture::ByteVec;
using fixture::DemoWriter;
using fixture::NetMessages;

using Heroes = std::vector<std::uint32_t>;

class ReplayTest : public ::testing::Test {
 protected:
  std::vector<std::string> logged() {
    std::vector<std::string> lines;
    for (const auto& event : logs.events()) lines.push_back(event.target + " " + event.message);
    return lines;
  }

  // googletest builds a new fixture object for each test, so each test has its own capture.
  qm::testing::LogCapture logs;
};

// A scan has three outcomes: an error, success without a list, and success with the ids in the
// order found, duplicates included. Rendering them as one string lets the tables below compare any
// outcome with a literal.
std::string describe(const BanScan& scan) {
  // The order of the checks matters: the optional inside may be looked at only once the outer
  // result is known to hold a value.
  if (!scan) return "error: " + scan.error();
  if (!*scan) return "nothing";
  std::string out = "bans:";
  for (std::uint32_t id : **scan) out += " " + std::to_string(id);
  return out;
}

std::string scan_bytes(const ByteVec& demo) {
  MemorySource source(demo.data(), demo.size());
  return describe(scan_demo_for_bans(source));
}

// The ban message has id 366 and sits between two others, so the walk must step over a message
// before it reaches the bans. An empty id list still produces the message.
NetMessages with_bans(const Heroes& ids, bool packed = true) {
  NetMessages messages;
  messages.add(4, ByteVec{1, 2, 3}).add(366, banned_heroes_message(ids, packed)).add(45, ByteVec(20, 9));
  return messages;
}

// Messages without id 366, so a packet of them gives the scan nothing to find.
NetMessages chatter() {
  NetMessages messages;
  messages.add(3, ByteVec(10, 1)).add(300, ByteVec(40, 2)).add(5000, ByteVec{7});
  return messages;
}

// The cases divide by what is damaged. A bad body in an intact frame is skipped, because its size
// still tells where the next frame starts, and later bans are found. A broken header or a broken
// command, tick or size ends the scan with an error. For example, 07 01 05 00 announces kind 7,
// tick 1 and five body bytes but holds one. Adding 64 to the kind marks a snappy body, and a
// ten-byte varint passes while one that still continues at its tenth byte does not.
TEST_F(ReplayTest, FrameWalk) {
  const ByteVec bad_snappy = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00};  // claims 4 GiB
  struct Case {
    const char* name;
    ByteVec demo;
    std::string expected;
  } cases[] = {
      {"PacketWithBans", DemoWriter().packet(with_bans({12, 7, 12})).bytes(), "bans: 12 7 12"},
      {"UnpackedIds", DemoWriter().packet(with_bans({3, 4}, false)).bytes(), "bans: 3 4"},
      {"Kind8Packet", DemoWriter().packet(with_bans({5}), false, 8).bytes(), "bans: 5"},
      {"SnappyPacket", DemoWriter().packet(chatter()).packet(with_bans({9, 10}), true).bytes(), "bans: 9 10"},
      {"FullPacket", DemoWriter().frame(13, 1, fixture::demo_full_packet({"a", "b"}, with_bans({21}).bytes())).bytes(),
       "bans: 21"},
      {"FullPacketWithBadStringSkipped",
       DemoWriter().frame(13, 1, fixture::demo_full_packet({"ok", "\xC3\x28"}, with_bans({21}).bytes()))
           .packet(with_bans({22}))
           .bytes(),
       "bans: 22"},
      {"EmptyBanListPassedOver", DemoWriter().packet(with_bans({})).packet(chatter()).packet(with_bans({8})).bytes(),
       "bans: 8"},
      {"FirstBansWin", DemoWriter().packet(with_bans({1})).packet(with_bans({2})).bytes(), "bans: 1"},
      {"OtherKindsNotLooked", DemoWriter().frame(1, 0, ByteVec(100, 0xEE)).frame(4, 0, with_bans({6}).bytes())
                                  .packet(with_bans({7}))
                                  .bytes(),
       "bans: 7"},
      {"DamagedPacketSkipped", DemoWriter().frame(7, 0, ByteVec{0x1A, 0x05, 0x01}).packet(with_bans({4})).bytes(),
       "bans: 4"},
      {"PacketWithoutDataSkipped", DemoWriter().frame(7, 0, test::vfield(1, 3)).packet(with_bans({4})).bytes(),
       "bans: 4"},
      {"EmptySnappyBodySkipped", DemoWriter().frame(7 + 64, 0, {}).packet(with_bans({4})).bytes(), "bans: 4"},
      {"BadSnappyPrefixSkipped", DemoWriter().frame(7 + 64, 0, bad_snappy).packet(with_bans({4})).bytes(), "bans: 4"},
      {"MessageRunningPastPacketEndsWalk",
       DemoWriter().packet(NetMessages().add_truncated(366, 50, banned_heroes_message({1}, true)))
           .packet(with_bans({2}))
           .bytes(),
       "bans: 2"},
      {"UndecodableBanMessageLetsWalkGoOn",
       DemoWriter().packet(NetMessages().add(366, ByteVec{0x0A, 0x09}).add(366, banned_heroes_message({3}, true)))
           .bytes(),
       "bans: 3"},
      {"NoBans", DemoWriter().packet(chatter()).packet(with_bans({})).bytes(), "nothing"},
      {"HeaderOnly", DemoWriter().bytes(), "nothing"},
      {"ShortHeader", ByteVec{'P', 'B', 'D'}, "error: read header: unexpected end of stream"},
      {"BadMagic", DemoWriter(std::string("PBDEMS1\0", 8)).bytes(),
       "error: bad demo magic: [50, 42, 44, 45, 4d, 53, 31, 00]"},
      {"EofMidCommand", DemoWriter().raw({0x87}).bytes(), "error: eof mid-varint"},
      {"EofBeforeTick", DemoWriter().raw({0x07}).bytes(), "error: eof mid-frame (tick)"},
      {"EofBeforeSize", DemoWriter().raw({0x07, 0x01}).bytes(), "error: eof mid-frame (size)"},
      {"EofInBody", DemoWriter().raw({0x07, 0x01, 0x05, 0x00}).bytes(),
       "error: read frame body: unexpected end of stream"},
      {"EofInSkippedBody", DemoWriter().raw({0x02, 0x01, 0x05, 0x00}).bytes(),
       "error: read frame body: unexpected end of stream"},
      {"OversizedFrame", DemoWriter().raw(test::cat({{0x07, 0x01}, test::varint(67108865)})).bytes(),
       "error: implausible frame size 67108865"},
      {"TenByteVarintAccepted", DemoWriter().raw({0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x00,
                                                  0x00}).bytes(),
       "nothing"},
      {"VarintTooLong", DemoWriter().raw({0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x81}).bytes(),
       "error: varint too long"},
  };
  for (const Case& c : cases) EXPECT_EQ(scan_bytes(c.demo), c.expected) << c.name;
}

TEST_F(ReplayTest, LogsWhereBansWereFound) {
  // The first body alone is 3 KB, and the header and the small packet add too little to reach 4
  // KB, so the logged figure is 3.
  ByteVec demo = DemoWriter().frame(1, 0, ByteVec(3072, 0)).packet(with_bans({1})).bytes();
  EXPECT_EQ(scan_bytes(demo), "bans: 1");
  EXPECT_EQ(logged(), std::vector<std::string>{
                          "quillmarsh_rarivuzaz_lib::reader::replay stream_extract_bans: bans found at 3 KB decompressed"});
}

// Frames sized so that the total reaches the cap exactly at the end of the
// packet frame: that frame is still walked, the next one is not read.
ByteVec demo_reaching_cap(const NetMessages& last_before_cap) {
  const std::size_t packet_body = fixture::demo_packet(last_before_cap.bytes()).size();
  // The 16 is the demo header. Header and the two bodies add up to the cap exactly; the command,
  // tick and size varints of the frames are not in this sum. With the cap of 8388608, the filler
  // is 8388592 less the packet's body.
  const std::size_t filler = kBanScanCap - 16 - packet_body;
  DemoWriter demo;
  // The frame head is written by hand as kind 1, tick 0 and the size. Kind 1 is not looked into,
  // so the zeros merely use up the total.
  demo.raw(test::cat({{0x01, 0x00}, test::varint(filler)})).raw(ByteVec(filler, 0));
  demo.packet(last_before_cap);
  return demo.bytes();
}

TEST_F(ReplayTest, CapEndsTheScanAfterTheFrameThatReachesIt) {
  EXPECT_EQ(scan_bytes(demo_reaching_cap(with_bans({15}))), "bans: 15");

  // The same layout with no bans before the cap, then a frame that does hold bans. Finding 16
  // would mean that the scan read on past the cap.
  ByteVec quiet = demo_reaching_cap(chatter());
  DemoWriter tail;
  tail.packet(with_bans({16}));
  // Every DemoWriter starts with its own 16-byte header. Dropping it makes the tail's frame follow
  // directly on the last one, as in a single demo.
  quiet.insert(quiet.end(), tail.bytes().begin() + 16, tail.bytes().end());
  EXPECT_EQ(scan_bytes(quiet), "nothing");
  EXPECT_EQ(logged().back(),
            "quillmarsh_rarivuzaz_lib::reader::replay stream_extract_bans: hit 8388608-byte cap without bans");
}

TEST_F(ReplayTest, LargestFrameIsRead) {
  // A frame of exactly the permitted size is accepted, while the oversized case in FrameWalk is an
  // error. The limit for one frame is checked apart from the cap on the whole scan, which this
  // body alone exceeds.
  ByteVec demo = DemoWriter().raw(test::cat({{0x01, 0x00}, test::varint(kDemoFrameMax)})).bytes();
  demo.resize(demo.size() + kDemoFrameMax, 0);
  EXPECT_EQ(scan_bytes(demo), "nothing");  // read whole, then the cap
}

// Seven bits per byte, lowest group first: AC 02 is 44 + (2 << 7) = 300. Nine FF bytes fill 63
// bits and the tenth byte, 01, supplies the last one, giving the largest 64-bit value.
TEST_F(ReplayTest, DemoVarint) {
  struct Case {
    ByteVec bytes;
    std::string expected;
  } cases[] = {
      {{}, "end"},
      {{0x00}, "0"},
      {{0xAC, 0x02}, "300"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, "18446744073709551615"},
      {{0x80}, "eof mid-varint"},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}, "varint too long"},
  };
  for (const Case& c : cases) {
    MemorySource source(c.bytes.data(), c.bytes.size());
    BufferedReader reader(source, 4);
    auto value = demo_read_varint(reader);
    // An input that ends before the first byte is a clean end, the normal way for a demo to stop.
    // An end after a byte with its continuation bit set is an error.
    const std::string got = !value ? value.error() : !*value ? "end" : std::to_string(**value);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(ReplayTest, SnappyExpansion) {
  const ByteVec body = fixture::noise(5000, 3);
  const ByteVec compressed = fixture::snappy_compress(body);
  ByteBuffer out;
  ASSERT_TRUE(snappy_expand(compressed.data(), compressed.size(), out));
  EXPECT_EQ(ByteVec(out.begin(), out.end()), body);

  // A mebibyte of zeros shrinks to a small fraction of its size, so a high ratio alone must not
  // get a block refused.
  ByteVec packed = fixture::snappy_compress(ByteVec(1 << 20, 0));
  EXPECT_TRUE(snappy_expand(packed.data(), packed.size(), out));
  // The prefix for 1048576 is 80 80 40. Flipping the lowest bit makes it 81 80 40, or 1048577, one
  // byte more than the block yields.
  packed[0] ^= 0x01;  // the length prefix no longer matches what the block holds
  EXPECT_FALSE(snappy_expand(packed.data(), packed.size(), out));
  // Four bytes encode 268435455 and leave a single byte of body, which cannot expand to anything
  // near that.
  const ByteVec huge_prefix = {0xFF, 0xFF, 0xFF, 0x7F, 0x00};  // 256 MiB from five bytes
  EXPECT_FALSE(snappy_expand(huge_prefix.data(), huge_prefix.size(), out));
  // Even an empty snappy block needs its length byte, so no input at all is a failure, not an
  // empty result.
  EXPECT_FALSE(snappy_expand(nullptr, 0, out));
}

// The game's replay service on the loopback interface.
class ReplayServiceTest : public ReplayTest {
 protected:
  static constexpr std::uint64_t kMatch = 41234567;
  static constexpr std::uint32_t kSalt = 98765;
  // Holds kMatch and kSalt written out, so all three must change together. A URL with the two
  // numbers swapped would miss this route and get a 404.
  const std::string path = "/1422450/41234567_98765.dem.bz2";

  // Each call downloads again, so a test can change what the server holds between two calls.
  BanScan fetch() {
    // Cluster 1 lands on 127.0.0.1: the cluster id goes through the pattern.
    return stream_extract_bans_at(replay_url("127.0.0.{}:" + std::to_string(server.port()), 1, kMatch, kSalt));
  }

  void serve(ByteVec body) { serve_cut(body, body.size()); }

  // Announces the whole body but drops the connection after `sent` bytes.
  void serve_cut(ByteVec body, std::size_t sent) {
    // The handler and the content provider run after this method has returned. Both lambdas share
    // ownership of the body, which keeps the bytes alive until the last of them is gone.
    auto shared = std::make_shared<ByteVec>(std::move(body));
    server.on(path, [shared, sent](const httplib::Request&, httplib::Response& response) {
      response.set_header("Content-Length", std::to_string(shared->size()));
      response.set_content_provider(
          shared->size(), "application/octet-stream",
          [shared, sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            // Returning false makes httplib give up the response short of the announced length.
            // When `sent` is the whole size, the response is complete before this can happen.
            if (offset >= sent) return false;
            // The piece is bounded by what httplib asks for, by the distance to the cut and by 64
            // KiB. With a cut at 100000 and enough asked for, the writes are 65536 and then 34464
            // bytes.
            const std::size_t n = std::min({length, sent - offset, std::size_t{65536}});
            return sink.write(reinterpret_cast<const char*>(shared->data() + offset), n);
          });
    });
  }

  qm::testing::FakeHttpServer server;
};

TEST_F(ReplayServiceTest, Url) {
  // The cluster fills the braces in the host; match id and salt form the file name in that order.
  EXPECT_EQ(replay_url("replay{}.valve.net", 183, 5, 6), "http://replay183.valve.net/1422450/5_6.dem.bz2");
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // host open.
  EXPECT_EQ(replay_url(replay_host_pattern(), 7, 1, 2).rfind("http://", 0), 0u);
}

TEST_F(ReplayServiceTest, FindsBansInABzip2Replay) {
  DemoWriter demo;
  // The bans come last, behind a skipped frame, a packet without a ban message and a snappy packet
  // whose ban list is empty.
  demo.frame(1, 0, fixture::noise(200, 1)).packet(chatter()).packet(with_bans({}), true).packet(with_bans({33, 44}));
  serve(fixture::bzip2_compress(demo.bytes()));
  EXPECT_EQ(describe(fetch()), "bans: 33 44");
  // An assertion and not an expectation, because the lines below index the first request.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
  EXPECT_EQ(server.requests()[0].target, path);
  EXPECT_FALSE(server.requests()[0].has("Authorization"));
}

TEST_F(ReplayServiceTest, ReadsAZstdReplayUnderTheSameName) {
  // The path still ends in .bz2 and the content type is the same as for bzip2, so the format has
  // to be told from the bytes.
  serve(fixture::zstd_compress(DemoWriter().packet(with_bans({5})).bytes()));
  EXPECT_EQ(describe(fetch()), "bans: 5");
}

TEST_F(ReplayServiceTest, ConcatenatedBzip2Streams) {
  DemoWriter demo;
  demo.packet(chatter()).packet(with_bans({70}));
  const ByteVec& bytes = demo.bytes();
  // The split ignores frame boundaries, so the scan needs the output of both streams as one
  // unbroken run of bytes.
  const std::size_t half = bytes.size() / 2;
  ByteVec compressed = fixture::bzip2_compress(ByteVec(bytes.begin(), bytes.begin() + static_cast<long>(half)));
  ByteVec second = fixture::bzip2_compress(ByteVec(bytes.begin() + static_cast<long>(half), bytes.end()));
  compressed.insert(compressed.end(), second.begin(), second.end());
  serve(compressed);
  EXPECT_EQ(describe(fetch()), "bans: 70");
}

TEST_F(ReplayServiceTest, Failures) {
  // Nothing is served at the path yet. The empty response body leaves the message ending in a
  // colon and a space.
  EXPECT_EQ(describe(fetch()), "error: HTTP 404: ");

  server.reply(path, 404, "no such replay", "text/plain");
  EXPECT_EQ(describe(fetch()), "error: HTTP 404: no such replay");

  // Two bytes are enough to be taken for bzip2 but not to decode anything, so the failure surfaces
  // while the demo header is read.
  serve(ByteVec{'B', 'Z'});
  EXPECT_EQ(describe(fetch()), "error: read header: bzip2: unexpected end of stream");

  serve(fixture::bzip2_compress(DemoWriter(std::string("PBDEMS1\0", 8)).bytes()));
  EXPECT_EQ(describe(fetch()), "error: bad demo magic: [50, 42, 44, 45, 4d, 53, 31, 00]");

  serve(fixture::bzip2_compress(
                         DemoWriter().raw(test::cat({{0x07, 0x01}, test::varint(67108865)})).bytes()));
  EXPECT_EQ(describe(fetch()), "error: implausible frame size 67108865");

  // The zstd magic number followed by junk. Only the start of the message is compared, since the
  // rest is the decoder's own wording.
  serve(ByteVec{0x28, 0xB5, 0x2F, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(describe(fetch()).rfind("error: zstd decode: ", 0), 0u) << describe(fetch());
}

// A demo of incompressible frames in 100k bzip2 blocks, so a cut stream
// still yields its first blocks and fails inside a frame.
ByteVec blocky_replay() {
  DemoWriter demo;
  // Six bodies of 60000 bytes make 360000, which fills nearly four blocks of 100000. Noise hardly
  // compresses, so a fraction of the compressed size is about the same fraction of the demo.
  for (int i = 0; i < 6; ++i) demo.frame(1, i, fixture::noise(60000, i));
  demo.packet(with_bans({1}));
  return fixture::bzip2_compress(demo.bytes(), 1);
}

TEST_F(ReplayServiceTest, TruncatedStreams) {
  ByteVec compressed = blocky_replay();
  // Six tenths falls in the third block. About 200000 bytes still decode, which ends inside the
  // fourth frame, hence an error from reading a frame body.
  ByteVec cut(compressed.begin(), compressed.begin() + static_cast<long>(compressed.size() * 6 / 10));
  // The announced length is that of the cut body, so the transfer itself succeeds and the decoder
  // is the one to report the missing end.
  serve(cut);
  EXPECT_EQ(describe(fetch()), "error: read frame body: bzip2: unexpected end of stream");

  // The connection drops part-way: the transport's own words come through.
  serve_cut(compressed, compressed.size() * 6 / 10);
  const std::string dropped = describe(fetch());
  EXPECT_EQ(dropped.rfind("error: read frame body: ", 0), 0u) << dropped;
  // Here the full length was announced. The transport's failure must not be covered up by the
  // decoder's message about an early end.
  EXPECT_EQ(dropped.find("bzip2"), std::string::npos) << dropped;
}

TEST_F(ReplayTest, ScanningOnSeveralDecodersFindsWhatOneFinds) {
  // Blocky replays with the bans late, cut in their blocks and between
  // them, streams one after another, and a replay with no bans.
  const ByteVec blocky = blocky_replay();
  DemoWriter later;
  for (int i = 0; i < 4; ++i) later.packet(chatter()).frame(1, i, fixture::noise(70000, 10 + i));
  later.packet(with_bans({}), true).packet(with_bans({31, 2}));
  const ByteVec later_bz = fixture::bzip2_compress(later.bytes(), 1);
  // 150000 lies inside the third noise frame, and the two streams use different block sizes, so
  // neither frames nor blocks line up with the seam.
  ByteVec streams = fixture::bzip2_compress(ByteVec(later.bytes().begin(), later.bytes().begin() + 150000), 2);
  const ByteVec rest = fixture::bzip2_compress(ByteVec(later.bytes().begin() + 150000, later.bytes().end()), 1);
  streams.insert(streams.end(), rest.begin(), rest.end());
  DemoWriter none;
  for (int i = 0; i < 5; ++i) none.frame(1, i, fixture::noise(50000, 20 + i)).packet(chatter());

  std::vector<std::pair<std::string, ByteVec>> replays = {
      {"blocky", blocky}, {"later", later_bz}, {"streams", streams}, {"none", fixture::bzip2_compress(none.bytes(), 1)}};
  // Cuts from 10 to 90 percent of the compressed size, so that the input ends at varied places in
  // the blocks.
  for (std::size_t tenth = 1; tenth < 10; ++tenth) {
    replays.push_back({"blocky cut " + std::to_string(tenth),
                       ByteVec(blocky.begin(), blocky.begin() + static_cast<long>(blocky.size() * tenth / 10))});
  }
  for (const auto& [name, compressed] : replays) {
    auto scan = [&](unsigned decoders) {
      // Scanning uses up the source, so each run starts from a new one over the same bytes.
      MemorySource source(compressed.data(), compressed.size());
      auto demo = bzip2_source(source, decoders);
      return describe(scan_demo_for_bans(*demo));
    };
    // The result with 0 decoders is the reference. One and four decoders must give the same
    // string, which covers the error text as well as the ids.
    const std::string serial = scan(0);
    const std::map<std::string, std::string> expected = {
        {"blocky", "bans: 1"}, {"later", "bans: 31 2"}, {"streams", "bans: 31 2"}, {"none", "nothing"}};
    // The cut replays have no entry: for them the runs are compared with each other, not with a
    // fixed answer.
    if (auto it = expected.find(name); it != expected.end()) {
      EXPECT_EQ(serial, it->second);
    }
    EXPECT_EQ(scan(1), serial) << name;
    EXPECT_EQ(scan(4), serial) << name;
  }
}

TEST_F(ReplayServiceTest, NoConnection) {
  // The pattern has no braces, so the cluster id goes unused. Port 1 on the loopback interface is
  // expected to have no listener.
  const std::string url = replay_url("127.0.0.1:1", 0, kMatch, kSalt);
  const BanScan scan = stream_extract_bans_at(url);
  ASSERT_FALSE(scan.has_value());
  // Only the presence of a message is checked, since its wording depends on the transport and the
  // platform.
  EXPECT_FALSE(scan.error().empty());
}

}  // namespace
}  // namespace qm::reader

// The ban scan's frame walk on arbitrary demo streams: every input ends in a
// list, nothing or an error text, within the memory its sizes can justify.
#include "demo_writer.h"
#include "fuzz_target.h"
#include "reader/replay/ban_scan.h"

using namespace qm::fixture;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qm::reader::MemorySource source(data, size);
  auto scan = qm::reader::scan_demo_for_bans(source);
  if (!scan && scan.error().empty()) qm::fuzz::invariant_failed("an error without text");
  if (scan && *scan && (*scan)->empty()) qm::fuzz::invariant_failed("an empty ban list");
  return 0;
}

std::vector<std::vector<std::uint8_t>> qm::fuzz::seed_inputs() {
  NetMessages bans;
  bans.add(4, {1, 2, 3}).add(366, banned_heroes_message({12, 7}, true)).add(300, ByteVec(12, 5));
  NetMessages unpacked;
  unpacked.add(366, banned_heroes_message({}, true)).add(366, banned_heroes_message({3, 4}, false));
  NetMessages chatter;
  chatter.add(3, ByteVec(10, 1)).add(5000, {7});
  return {
      DemoWriter().packet(bans).bytes(),
      DemoWriter().frame(1, 0, ByteVec(40, 0)).packet(chatter).packet(bans, true).bytes(),
      DemoWriter().frame(13, 2, demo_full_packet({"name", "hero"}, unpacked.bytes())).bytes(),
      DemoWriter().packet(chatter, false, 8).frame(7 + 64, 3, {}).packet(unpacked).bytes(),
  };
}

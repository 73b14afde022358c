/*
 * Pins down which parts of a process's address space a friends scan reads. A made-up memory map
 * and the image spans go through region selection, and the result must match an exact, ordered
 * list. The second test narrows regions to windows around known records.
 */
#include <gtest/gtest.h>

#include "reader/friends/friends_scan.h"

namespace qm::reader {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kGiB = 1ull << 30;

TEST(FriendRegions, EveryReadableMappingThatIsNoImage) {
  const auto mappings = platform::parse_mappings(
      "00001000-00020000 rw-p 00000000 00:00 0\n"
      "20000000-20100000 rw-p 00000000 00:00 0\n"
      "21000000-21100000 r--p 00000000 00:00 0\n"
      "22000000-22100000 r-xp 00000000 00:00 0\n"
      "23000000-23100000 ---p 00000000 00:00 0\n"
      "24000000-24100000 r--p 00000000 08:01 77 /tmp/cache.bin\n"
      "25000000-25100000 r--p 00000000 08:01 78 /usr/lib/libc.so.6\n"
      "26000000-26100000 rw-s 00000000 00:05 79 /dev/dri/card0\n"
      "180000000-180001000 r--p 00000000 08:01 80 /games/client.dll\n"
      "180001000-180400000 rw-p 00000000 00:00 0\n"
      "200000000-2a0000000 rw-p 00000000 00:00 0\n"
      "7ffff7fc1000-7ffff7fc5000 r--p 00000000 00:00 0 [vvar]\n"
      "7ffffffde000-7ffffffff000 rw-p 00000000 00:00 0 [stack]\n");
  // The span reaches past the file-backed page of client.dll, so the anonymous rw mapping up to
  // 0x180400000 is dropped with it.
  const std::vector<ImageSpan> images = {{0x180000000, 0x180400000}};
  // The 2.5 GiB mapping is cut into pieces of at most 1 GiB, each starting 64 bytes before the
  // previous one ends.
  const std::vector<ScanRegion> want = {
      {0x10000, 0x10000},  // the part from 0x10000 on
      {0x20000000, kMiB},
      {0x21000000, kMiB},  // read-only memory too
      {0x22000000, kMiB},
      {0x24000000, kMiB},  // a plain file
      {0x200000000, kGiB},
      {0x200000000 + kGiB - 64, kGiB},
      {0x200000000 + 2 * kGiB - 128, 0x2a0000000 - (0x200000000 + 2 * kGiB - 128)},
      {0x7ffffffde000, 0x12000},  // the stack up to where the walk ends
  };
  EXPECT_EQ(friends_regions_select(mappings, images), want);
}

TEST(FriendRegions, AnchorWindowsReachAMebibyteAroundTheRecordsWithinTheirRegion) {
  const std::vector<ScanRegion> regions = {{0x10000000, 8 * kMiB}, {0x20000000, 64 * 1024}, {0x30000000, kMiB}};
  const std::vector<std::uint64_t> records = {0x10000000 + 3 * kMiB, 0x10000040, 0x20001000};
  // A region gets one window, not one per record: 0x10000040 and the record at 3 MiB give 0 to 4
  // MiB, gap included. The third region holds no record and gets none.
  const std::vector<ScanRegion> want = {{0x10000000, 4 * kMiB}, {0x20000000, 64 * 1024}};
  EXPECT_EQ(friends_anchor_windows(regions, records), want);
  EXPECT_EQ(friends_anchor_windows(regions, std::vector<std::uint64_t>{0x10000000 + 5 * kMiB}),
            (std::vector<ScanRegion>{{0x10000000 + 4 * kMiB, 2 * kMiB}}));
}

}  // namespace
}  // namespace qm::reader

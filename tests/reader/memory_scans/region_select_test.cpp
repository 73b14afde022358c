/*
 * Checks which of a process's mappings are chosen for scanning and how a chosen one is cut into
 * regions. Mappings are described by hand and passed to the selection, so no real process is
 * involved. The table covers keeping and dropping; the later tests cover splitting a large mapping
 * and clipping one at the low address limit.
 */
#include <gtest/gtest.h>

#include "reader/memory_scans/scan_region.h"

namespace qm::reader {
namespace {

// The permission string is read by position, so it needs at least three characters, as in "rw-".
platform::Mapping mapping(std::uint64_t start, std::uint64_t size, std::string_view perms, std::string path = {},
                          std::uint64_t inode = 0, std::uint64_t offset = 0) {
  platform::Mapping m;
  m.start = start;
  m.end = start + size;
  m.readable = perms[0] == 'r';
  m.writable = perms[1] == 'w';
  m.executable = perms[2] == 'x';
  m.path = std::move(path);
  // Anonymous and bracketed mappings get inode 0. Any other path gets the given inode, or 7 when
  // none is given, so that it looks backed by a file.
  m.inode = m.path.empty() || m.path.front() == '[' ? 0 : (inode ? inode : 7);
  m.offset = offset;
  return m;
}

constexpr std::uint64_t kMiB = 1ull << 20;

struct SelectCase {
  const char* name;
  platform::Mapping mapping;
  bool kept;
};

TEST(RegionSelect, KeepsOnlyWritableDataOutsideImages) {
  // client.dll's header at 0x180000000, its image 16 MiB long.
  const std::vector<ImageSpan> images = {{0x180000000, 0x180000000 + 16 * kMiB}};
  // The image covers 0x180000000 up to but not including 0x181000000. The anonymous copy at
  // 0x180001000 has no path, so only its address can exclude it, while the mapping that starts
  // exactly at 0x181000000 is kept.
  const SelectCase cases[] = {
      {"anonymous rw-", mapping(0x20000000, kMiB, "rw-"), true},
      {"heap", mapping(0x21000000, kMiB, "rw-", "[heap]"), true},
      {"rw- of a plain file", mapping(0x22000000, kMiB, "rw-", "/tmp/cache.bin"), true},
      {"rwx", mapping(0x23000000, kMiB, "rwx"), false},
      {"r--", mapping(0x24000000, kMiB, "r--"), false},
      {"PROT_NONE", mapping(0x25000000, kMiB, "---"), false},
      {"device", mapping(0x26000000, kMiB, "rw-", "/dev/dri/card0"), false},
      {"shared object data", mapping(0x27000000, kMiB, "rw-", "/usr/lib/libc.so.6"), false},
      {"shared object", mapping(0x27100000, kMiB, "rw-", "/usr/lib/libfoo.so"), false},
      {"vvar", mapping(0x28000000, kMiB, "rw-", "[vvar]"), false},
      {"vdso", mapping(0x29000000, kMiB, "rw-", "[vdso]"), false},
      {"image section copy (anonymous)", mapping(0x180001000, 4 * kMiB, "rw-"), false},
      {"image data from its file", mapping(0x180800000, kMiB, "rw-", "/game/client.dll", 9, 0x800000), false},
      {"just past the image", mapping(0x181000000, kMiB, "rw-"), true},
      {"below 0x10000", mapping(0x1000, 0x8000, "rw-"), false},
      {"above the walk's end", mapping(0x7FFFFFFF0000, 0x10000, "rw-"), false},
  };
  for (const SelectCase& c : cases) {
    // Each mapping is selected alone, so no result depends on its neighbours.
    const std::vector<ScanRegion> regions = scan_regions_select(std::span(&c.mapping, 1), images);
    EXPECT_EQ(!regions.empty(), c.kept) << c.name;
    // The emptiness test guards regions[0] when the expectation above has already failed, since
    // EXPECT_EQ does not end the test.
    if (c.kept && !regions.empty()) {
      EXPECT_EQ(regions[0], (ScanRegion{c.mapping.start, c.mapping.size()})) << c.name;
    }
  }
}

TEST(RegionSelect, LargeMappingIsScannedInWindowsSharing32Bytes) {
  const platform::Mapping big = mapping(0x40000000, 200 * kMiB, "rw-");
  const std::vector<ScanRegion> regions = scan_regions_select(std::span(&big, 1), {});
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0], (ScanRegion{0x40000000, 128 * kMiB}));
  // The second window starts 32 bytes before the first one ends, so a value across the border is
  // whole in one of them. Its length is 200 - 128 = 72 MiB plus those 32 bytes, which ends it
  // exactly at the mapping's end.
  EXPECT_EQ(regions[1], (ScanRegion{0x40000000 + 128 * kMiB - 32, 72 * kMiB + 32}));
  // A mapping of exactly one window must not produce a second one holding only the shared bytes.
  const platform::Mapping exact = mapping(0x40000000, 128 * kMiB, "rw-");
  EXPECT_EQ(scan_regions_select(std::span(&exact, 1), {}).size(), 1u);
}

TEST(RegionSelect, ClipsAMappingThatStraddlesTheFirstAddress) {
  // The mapping runs from 0x8000 to 0x18000. Cutting it at 0x10000 leaves 0x8000 bytes, so the
  // size must shrink along with the moved start.
  const platform::Mapping low = mapping(0x8000, 0x10000, "rw-");
  const std::vector<ScanRegion> regions = scan_regions_select(std::span(&low, 1), {});
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0], (ScanRegion{0x10000, 0x8000}));
}

}  // namespace
}  // namespace qm::reader

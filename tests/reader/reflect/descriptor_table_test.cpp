// The search for a file's DescriptorTable in the client image of the fake
// game: which name and which pointer to it count, and which tables around
// such a pointer are accepted.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

#include "fake_game/descriptor_table.h"
#include "reader/fake_memory.h"
#include "reader/reader_test_support.h"
#include "reader/reflect_live/descriptor_table.h"
#include "reflect_scenario.h"

namespace qm::reader::test {
namespace {

using fake_game::Area;
using fake_game::FakeGame;
using fake_game::PlacedDescriptorTable;

// What a reader searches before an attach has told it the image's size.
constexpr std::uint64_t kSearched = 64u << 20;

// The location a search should report for a placed table: addresses become offsets from the image
// base. With `descriptor` false the descriptor's offset and size are both 0, the answer for a
// table that is accepted although its descriptor is not usable.
std::optional<DescriptorTableLocation> located(const PlacedDescriptorTable& placed, bool descriptor = true) {
  const std::uint64_t base = client_base();
  DescriptorTableLocation location{placed.schemas - base,
                                   placed.offsets - base,
                                   static_cast<std::uint32_t>(sample_image().messages.size()),
                                   placed.table - base,
                                   0,
                                   0};
  if (descriptor) {
    location.descriptor_offset = placed.descriptor - base;
    location.descriptor_size = placed.descriptor_size;
  }
  return location;
}

PlacedDescriptorTable place(Layout& layout, std::string_view file = kClientFile,
                            fake_game::DescriptorTableOptions options = {}) {
  return fake_game::descriptor_table_place(layout, sample_image(), file, options);
}

// A copy of `real`'s record with its file-name field at `name_field`.
void table_copy_at(Layout& layout, std::uint64_t name_field, const PlacedDescriptorTable& real, std::uint64_t schemas,
                   std::uint64_t offsets) {
  // The name pointer sits 16 bytes into the record, so the record starts 16 bytes before it. The
  // other fields go at their places from that start: descriptor size at 4, descriptor at 8,
  // message count at 44, schemas at 48, offsets at 64.
  const std::uint64_t table = name_field - 16;
  layout.put<std::int32_t>(table + 4, static_cast<std::int32_t>(real.descriptor_size));
  layout.put<std::uint64_t>(table + 8, real.descriptor);
  layout.put<std::uint64_t>(table + 16, real.name);
  layout.put<std::uint32_t>(table + 44, static_cast<std::uint32_t>(sample_image().messages.size()));
  layout.put<std::uint64_t>(table + 48, schemas);
  layout.put<std::uint64_t>(table + 64, offsets);
}

struct LocateCase {
  std::string name;
  // Lays the scenario out; its answer is the location expected.
  std::function<std::optional<DescriptorTableLocation>(Layout&)> lay_out;
};

// Each case changes one thing about an otherwise good layout, so a wrong answer points at a single
// check.
std::vector<LocateCase> cases() {
  std::vector<LocateCase> out;
  out.push_back({"Found", [](Layout& l) { return located(place(l)); }});
  // A complete table is there, but for another file.
  out.push_back({"NameMissing", [](Layout& l) {
                   place(l, kBaseFile);
                   return std::nullopt;
                 }});
  // The longer name begins with the wanted one, so a match counts only if the terminator follows.
  // The search must also go on past it to the real name.
  out.push_back({"LongerNameComesFirst", [](Layout& l) {
                   l.add_cstr(std::string(kClientFile) + ".bak", Area::ClientRdata);
                   return located(place(l));
                 }});
  // The table is good except that its name pointer leads to the longer name.
  out.push_back({"OnlyALongerName", [](Layout& l) {
                   const std::uint64_t longer = l.add_cstr(std::string(kClientFile) + "2", Area::ClientRdata);
                   place(l, kClientFile, {.name_address = longer});
                   return std::nullopt;
                 }});
  out.push_back({"NameAcrossAChunkBorder", [](Layout& l) {
                   // The name starts 10 bytes before the 1 MiB mark, so its beginning and its end
                   // lie on different sides of the border.
                   const std::uint64_t name = client_base() + (1u << 20) - 10;
                   l.put_text(name, kClientFile);
                   l.put<std::uint8_t>(name + kClientFile.size(), 0);
                   return located(place(l, kClientFile, {.name_address = name}));
                 }});
  out.push_back({"UnalignedPointerPassedBy", [](Layout& l) {
                   // The allocation is aligned to 8, so adding 20 leaves a remainder of 4. The
                   // record copied there is valid in every other respect and would be taken if
                   // unaligned pointers counted.
                   const std::uint64_t odd = l.alloc(128, 8, Area::ClientData) + 20;
                   PlacedDescriptorTable real = place(l);
                   table_copy_at(l, odd, real, real.schemas, real.offsets);
                   return located(real);
                 }});
  out.push_back({"RejectedTablesBeforeTheGoodOne", [](Layout& l) {
                   const std::uint64_t first = l.alloc(128, 8, Area::ClientData) + 16;
                   const std::uint64_t second = l.alloc(128, 8, Area::ClientData) + 16;
                   const std::uint64_t bad_offsets = l.alloc(8, 8, Area::ClientRdata);
                   // One 64-bit write fills two 32-bit entries: the low half is offsets[0] and the
                   // high half offsets[1], both 16.
                   l.put<std::uint64_t>(bad_offsets, 16ull << 32 | 16);
                   // The good table is placed last, after room for both bad copies was taken, and
                   // all three point to the same name. A rejected candidate must therefore not end
                   // the search.
                   PlacedDescriptorTable real = place(l);
                   table_copy_at(l, first, real, real.schemas, bad_offsets);        // offsets[1] is 16
                   table_copy_at(l, second, real, l.place("arena"), real.offsets);  // schemas outside
                   return located(real);
                 }});
  out.push_back({"MessageCountZero", [](Layout& l) {
                   l.put<std::uint32_t>(place(l).table + 44, 0);
                   return std::nullopt;
                 }});
  out.push_back({"MessageCountTooLarge", [](Layout& l) {
                   l.put<std::uint32_t>(place(l).table + 44, 2000);
                   return std::nullopt;
                 }});
  // Here and in the next two cases only the descriptor is unusable. The table is still found, with
  // the descriptor's offset and size reported as 0.
  out.push_back({"DescriptorSizeZero", [](Layout& l) {
                   PlacedDescriptorTable real = place(l);
                   l.put<std::int32_t>(real.table + 4, 0);
                   return located(real, false);
                 }});
  out.push_back({"DescriptorSizeTooLarge", [](Layout& l) {
                   PlacedDescriptorTable real = place(l);
                   l.put<std::int32_t>(real.table + 4, 0x1000000);
                   return located(real, false);
                 }});
  out.push_back({"DescriptorOutsideTheImage", [](Layout& l) {
                   PlacedDescriptorTable real = place(l);
                   // A heap address is readable in the game but lies outside the client image.
                   l.put<std::uint64_t>(real.table + 8, l.place("heap.rw"));
                   return located(real, false);
                 }});
  return out;
}

// Lets a failing test print the name of its case instead of the raw bytes of the struct.
void PrintTo(const LocateCase& c, std::ostream* out) { *out << c.name; }

class DescriptorTableTest : public ::testing::TestWithParam<LocateCase> {};

TEST_P(DescriptorTableTest, Locates) {
  Layout layout;
  // Must run before the game starts, because it fills in the layout the game is started with.
  const auto expected = GetParam().lay_out(layout);
  auto game = FakeGame::start(layout);
  ASSERT_TRUE(game) << game.error();
  QM_OPEN_OR_SKIP(memory, game->pid());
  const auto found = descriptor_table_locate(*memory, client_base(), kSearched, kClientFile);
  // An assertion, because the comparison below dereferences `found`, which must not be done while
  // it is empty.
  ASSERT_EQ(found.has_value(), expected.has_value());
  if (expected) {
    EXPECT_EQ(*found, *expected);
  }
  // Holds for the cases without a result too: finding nothing must come from having read the
  // image.
  EXPECT_GT(memory->reads(), 0u);
}

// The case names become test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Tables, DescriptorTableTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// A table far past the end of the fake image is in reach only of a search
// over more than the image: the 64 MiB a reader assumes before an attach
// has told it how large the image is.
TEST(DescriptorTableRangeTest, TheSearchEndsWhereTheGivenSizeEnds) {
  Layout layout;
  // 48 MiB past the base: within the 64 MiB of kSearched, and beyond the image's own size.
  const std::uint64_t far = client_base() + (48u << 20);
  // Large enough that whole chunks of the search fall inside it.
  layout.add_region({"client.far", far, 4u << 20, fake_game::kProtRW});
  fake_game::ProtoFileImage image = sample_image();
  // Everything in the far region: the arrays, the name, the table.
  const std::uint64_t name = far + 0x180000;
  // The terminator is written along with the name, since the search accepts the name only when it
  // ends there.
  layout.put_text(name, std::string(kClientFile) + std::string(1, '\0'));
  const std::uint64_t schemas = name + 0x1000, offsets = name + 0x2000;
  auto words = [&](std::uint64_t at, const std::vector<std::uint32_t>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) layout.put<std::uint32_t>(at + 4 * i, values[i]);
  };
  words(schemas, image.schemas());
  words(offsets, image.offsets());
  const std::uint64_t table = name + 0x8000;
  // The descriptor's size and address are not written, which is why only the table's offset is
  // compared below.
  layout.put<std::uint64_t>(table + 16, name);
  layout.put<std::uint32_t>(table + 44, static_cast<std::uint32_t>(image.messages.size()));
  layout.put<std::uint64_t>(table + 48, schemas);
  layout.put<std::uint64_t>(table + 64, offsets);

  auto game = FakeGame::start(layout);
  ASSERT_TRUE(game) << game.error();
  QM_OPEN_OR_SKIP(memory, game->pid());
  auto found = descriptor_table_locate(*memory, client_base(), kSearched, kClientFile);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->table_offset, table - client_base());

  // Same process and same memory as above; only the size passed in differs, so that alone must end
  // the search before the far table.
  EXPECT_FALSE(descriptor_table_locate(*memory, client_base(), fake_game::kClientImage.size_of_image(), kClientFile));
}

// Below 16 bytes into the image a pointer cannot be a table's name field:
// the table would begin before the image.
TEST(DescriptorTableRangeTest, APointerInTheFirstSixteenBytesIsPassedBy) {
  qm::test::FakeMemory memory;
  const std::uint64_t base = 0x10000;
  memory.map(base, 2u << 20);  // the first chunks of the search read whole
  const std::uint64_t name = base + 0x1000;
  std::string padded(kClientFile);
  // Pads with zeros to a multiple of 8 and always adds at least one, so the name is terminated: 13
  // characters become 16, and 16 become 24.
  padded.resize((padded.size() / 8 + 1) * 8, '\0');
  for (std::size_t i = 0; i < padded.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, padded.data() + i, 8);
    memory.put_u64(name + i, word);
  }
  // Writes a one-message table around its name field. Counted from there, 28, 32 and 48 are the
  // record's 44, 48 and 64, and schemas and offsets share one array.
  auto table_at = [&](std::uint64_t name_field) {
    memory.put_u64(name_field, name);
    memory.put_u32(name_field + 28, 1);
    memory.put_u64(name_field + 32, base + 0x1800);
    memory.put_u64(name_field + 48, base + 0x1800);
  };
  // Entry 1 of the shared array. With 8 there the table is accepted, while the copy with 16 in the
  // case above is rejected.
  memory.put_u32(base + 0x1804, 8);
  // This record would have to begin at base - 8.
  table_at(base + 8);
  EXPECT_FALSE(descriptor_table_locate(memory, base, kSearched, kClientFile));
  // The first pointer stays in place, so the search has to pass it by and go on to this one.
  table_at(base + 0x200);
  auto found = descriptor_table_locate(memory, base, kSearched, kClientFile);
  ASSERT_TRUE(found);
  // 0x200 less the 16 bytes before the name field.
  EXPECT_EQ(found->table_offset, 0x1F0u);
}

}  // namespace
}  // namespace qm::reader::test

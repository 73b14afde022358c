// The search for byte patterns in the module image and the globals it
// resolves, over images made in the test.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "reader/core/signature_scan.h"

namespace qm::reader {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Resolved addresses below are this base plus the offset where the matched instruction ends plus
// its signed displacement.
constexpr std::uint64_t kBase = 0x1'8000'0000;

// The first match by trying every position, as the search must agree.
std::optional<std::size_t> first_match_slowly(const Bytes& image, const CompiledPattern& pattern) {
  const std::size_t length = pattern.bytes.size();
  // An empty pattern counts as no match, which is also what the tests expect of signature_find.
  if (length == 0 || length > image.size()) return std::nullopt;
  for (std::size_t at = 0; at + length <= image.size(); ++at) {
    bool all = true;
    // A wildcard position has compared[i] false and accepts whatever byte the image holds there.
    for (std::size_t i = 0; i < length && all; ++i) all = !pattern.compared[i] || image[at + i] == pattern.bytes[i];
    if (all) return at;
  }
  return std::nullopt;
}

void put(Bytes& image, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

// memcpy lets the value go to unaligned offsets such as 0x303. The bytes land in the host's order,
// so the host must be little-endian for them to read as an x86 displacement.
void put_i32(Bytes& image, std::size_t at, std::int32_t value) { std::memcpy(image.data() + at, &value, 4); }

TEST(SignatureFind, TheLongestRunLeadsToTheFirstFullMatch) {
  // The wildcards split the pattern into the runs 48, 8B 0D 45 and C3. The middle one is the
  // longest, three bytes from offset 2, so finding it at p makes p - 2 the candidate start.
  const CompiledPattern pattern = signature_compile("48 ?? 8B 0D 45 ?? C3");
  EXPECT_EQ(pattern.run_at, 2u);
  EXPECT_EQ(pattern.run_length, 3u);

  struct Case {
    const char* what;
    // The writes go over a zeroed image. In the third case the run sits at 0, so the match would
    // have to start at -2. In the fifth it sits at 61, so a match from 59 would have to end at 66
    // in an image of 64 bytes.
    std::vector<std::pair<std::size_t, Bytes>> writes;
    std::size_t size;
    std::optional<std::size_t> found;
  } cases[] = {
      {"present twice: the lower wins", {{90, {0x48, 1, 0x8B, 0x0D, 0x45, 2, 0xC3}}, {40, {0x48, 3, 0x8B, 0x0D, 0x45, 4, 0xC3}}}, 128, 40},
      {"the run alone is no match", {{10, {0x47, 1, 0x8B, 0x0D, 0x45, 2, 0xC3}}, {60, {0x48, 1, 0x8B, 0x0D, 0x45, 2, 0xC3}}}, 128, 60},
      {"the run too early for the match to start in the image", {{0, {0x8B, 0x0D, 0x45, 0, 0xC3}}}, 64, std::nullopt},
      {"a match that ends with the image", {{57, {0x48, 1, 0x8B, 0x0D, 0x45, 2, 0xC3}}}, 64, 57},
      {"the run at the end without room for the rest", {{61, {0x8B, 0x0D, 0x45}}, {59, {0x48}}}, 64, std::nullopt},
      {"an image shorter than the pattern", {{0, {0x48, 1, 0x8B, 0x0D, 0x45, 2}}}, 6, std::nullopt},
  };
  for (const Case& c : cases) {
    Bytes image(c.size, 0);
    for (const auto& [at, bytes] : c.writes) std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    EXPECT_EQ(signature_find(image, pattern), c.found) << c.what;
  }
}

TEST(SignatureFind, PatternsWithoutComparedBytes) {
  const Bytes image(16, 0xAA);
  // Two wildcards fit at position 0 because there is nothing to compare, while the empty pattern
  // on the next line finds nothing. Neither has a run of bytes to search for.
  EXPECT_EQ(signature_find(image, signature_compile("?? ??")), 0u);
  EXPECT_EQ(signature_find(image, signature_compile("")), std::nullopt);
  EXPECT_EQ(signature_find(Bytes{}, signature_compile("AA")), std::nullopt);
}

// Images of few distinct bytes give many partial matches: the search must
// find exactly what trying every position finds.
TEST(SignatureFind, AgreesWithTryingEveryPosition) {
  // The fixed seed gives the same rounds on each run with the same standard library, so a failing
  // round can be repeated.
  std::mt19937 dice(20240611);
  const std::uint8_t alphabet[] = {0x48, 0x8B, 0x0D, 0x00};
  for (int round = 0; round < 3000; ++round) {
    // Sizes start at 0, so some images are empty or shorter than the pattern.
    Bytes image(std::uniform_int_distribution<std::size_t>(0, 96)(dice));
    for (std::uint8_t& byte : image) byte = alphabet[dice() % 4];
    std::string text;
    const std::size_t length = 1 + dice() % 6;
    // About a quarter of the positions become wildcards, and now and then a whole pattern does.
    for (std::size_t i = 0; i < length; ++i) text += dice() % 4 == 0 ? "?? " : fmt::format("{:02X} ", alphabet[dice() % 4]);
    const CompiledPattern pattern = signature_compile(text);
    ASSERT_EQ(signature_find(image, pattern), first_match_slowly(image, pattern)) << text << " round " << round;
  }
}

TEST(GlobalsResolve, AddressesNotesAndMisses) {
  // The image is shorter than the module: what lies beyond it was not read.
  constexpr std::uint64_t kModuleSize = 0x2000;
  Bytes image(0x1000, 0xCC);
  // schema_system at 0x100: its instruction ends at 0x10A.
  put(image, 0x100, {0x48, 0x8B, 0xCB, 0x48, 0x89, 0x1D});
  // 0x10A + 0x0EF6 = 0x1000, the first offset past the image but still inside the module of 0x2000
  // bytes. The address therefore carries no note: the bound is the module's size, not that of the
  // bytes read.
  put_i32(image, 0x106, 0x0EF6);
  // entity_system twice; the lower one points before the module.
  put(image, 0x300, {0x48, 0x8B, 0x0D, 0, 0, 0, 0, 0x45, 0x33, 0xC9, 0xC6, 0x44, 0x24, 0x30, 0x01, 0x4C});
  put_i32(image, 0x303, -0x400);
  put(image, 0x200, {0x48, 0x8B, 0x0D, 0, 0, 0, 0, 0x45, 0x33, 0xC9, 0xC6, 0x44, 0x24, 0x30, 0x01, 0x4C});
  // The displacement counts from the end of its own instruction at 0x207, not from the end of the
  // 16-byte pattern. 0x207 - 0x300 = -0xF9 lands before the base.
  put_i32(image, 0x203, -0x300);

  const auto globals = globals_resolve(image, kBase, kModuleSize);
  ASSERT_EQ(globals.size(), 3u);
  // A miss still takes its place in the result, with no address and a note, so positions follow
  // the rows.
  EXPECT_EQ(globals[0], (ResolvedGlobal{"entity_identity_list", std::nullopt, "signature not found: entity_identity_list", false}));
  // An address outside the module is kept and counts as resolved; only the note marks it.
  EXPECT_EQ(globals[1], (ResolvedGlobal{"entity_system", kBase + 0x207 - 0x300,
                                        fmt::format("resolved {:#x} is outside module image — suspect", kBase - 0xF9),
                                        true}));
  EXPECT_EQ(globals[2], (ResolvedGlobal{"schema_system", kBase + 0x1000, std::nullopt, true}));
}

TEST(GlobalsResolve, TheModuleEndIsOutsideAndADisplacementMustFitTheImage) {
  Bytes image(0x100, 0);
  put(image, 0x10, {0x48, 0x8B, 0xCB, 0x48, 0x89, 0x1D});
  // The displacement is 0xE6 and the instruction ends at 0x1A, so the sum is 0x100, equal to the
  // module size.
  put_i32(image, 0x16, 0xFF - 0x19);  // one past the module's last byte
  // A shorter pattern whose displacement would run past the image end.
  put(image, 0xFC, {0xE8, 0x90});
  // The two numbers are offsets from the match: where the displacement starts and where the
  // instruction ends. For call_target, matched at 0xFC, the displacement would fill 0xFE to 0x101,
  // past the image of 0x100 bytes, so the row is reported as not found.
  const SignaturePattern rows[] = {
      {"schema_system", "48 8B CB 48 89 1D ?? ?? ?? ??", 6, 10},
      {"call_target", "E8 90", 2, 6},
  };
  const auto globals = globals_resolve(image, kBase, 0x100, rows);
  ASSERT_EQ(globals.size(), 2u);
  EXPECT_EQ(globals[0].address, kBase + 0x100);
  EXPECT_TRUE(globals[0].resolved);
  EXPECT_EQ(globals[0].note, "resolved 0x180000100 is outside module image — suspect");
  EXPECT_EQ(globals[1], (ResolvedGlobal{"call_target", std::nullopt, "signature not found: call_target", false}));
}

}  // namespace
}  // namespace qm::reader

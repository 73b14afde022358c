// The derivation over the fake game, one scenario a case: what each file's
// log line says, what the overlay then holds, and that the compiled tables
// stay in use for whatever a file could not give.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "fake_game/descriptor_table.h"
#include "reader/reader_test_support.h"
#include "reader/reflect_live/live_reflection.h"
#include "reader/reflect_live/overlay.h"
#include "reflect_scenario.h"
#include "support/environment.h"

namespace qm::reader::test {
namespace {

using fake_game::FakeGame;
using fake_game::PlacedDescriptorTable;
using testing::LogCapture;

// Places protobuf descriptor tables in a fake game process, runs live_reflection_derive over its
// memory and compares the log and the overlay with what each scenario expects. A DeriveCase holds
// the function that fills the Layout, the expected line for each file and an optional look at the
// overlay. The parameterised test starts the game from that layout, opens it for reading, derives,
// then matches one event per file and a closing summary. Cases share no overlay or cache. The
// separate cache test does the opposite and runs two games against one ReflectionTableCache.
constexpr std::string_view kReadFailed = "live reflection: read failed, using compiled tables";
constexpr std::string_view kRejected = "live reflection: derivation rejected, using compiled tables";
constexpr std::string_view kStale = "live reflection: compiled tables are stale for this build (live overlay active)";
constexpr std::string_view kMatches = "live reflection: matches compiled tables";
const std::uint64_t kImageSize = fake_game::kClientImage.size_of_image();

// One file's line: its message and, when given, its error or examples.
struct Line {
  std::string_view message;
  // Compared as a prefix, and only when not empty. It owns its text because many cases build it at
  // run time, while message can be a view of the constants above.
  std::string detail = {};
};

// The name also becomes part of the build string and the gtest parameter name, so it must be
// unique and made of letters, digits or underscores.
struct DeriveCase {
  std::string name;
  std::function<void(Layout&)> lay_out;
  std::vector<Line> lines;  // the three files in order
  // The count the closing line must report. It equals the number of lines that are kMatches or
  // kStale, since a failed or rejected file adds nothing: FirstFileMissing has one failure, one
  // match and one stale file, which gives 2.
  std::size_t files;
  std::function<void(const ReflectionOverlay& overlay)> check = {};
};

// Changes only the header size of the sample, so a case built on it can succeed or fail on the
// header alone.
ProtoFileImage header_image(std::uint32_t header) {
  ProtoFileImage image = sample_image();
  image.header = header;
  return image;
}

PlacedDescriptorTable place(Layout& layout, const ProtoFileImage& image, std::string_view file) {
  return fake_game::descriptor_table_place(layout, image, file);
}

// Returns 0 when the message or the field has no row. The cases compare it with offsets past the
// object's prefix, so a missing row fails the comparison instead of passing unnoticed.
std::uint32_t row_offset(const ReflectionOverlay& overlay, std::string_view message, std::string_view field) {
  RowTableRef table = overlay.get(message);
  if (!table) return 0;
  for (const ProtoFieldEntry& row : table->rows())
    if (row.field_name == field) return row.offset;
  return 0;
}

// Takes the field's position in field_offsets, not its protobuf field number. The value comes from
// a fresh sample image, so changes a case made to its own copy do not reach the expectation.
std::uint32_t sample_offset(std::string_view message, std::size_t field) {
  return sample_image().message(message).field_offsets[field];
}

std::vector<DeriveCase> cases() {
  // Held as std::string so the expected details can be joined with +.
  const std::string common(kCommonFile), base(kBaseFile), client(kClientFile);
  std::vector<DeriveCase> out;

  // A failure in the first file must not stop the other two, so this one run shows all three kinds
  // of outcome: unread, matching and stale.
  out.push_back({"FirstFileMissing",
                 [](Layout& l) {
                   place(l, compiled_image({"CMsgTrackedStat"}), kBaseFile);
                   place(l, sample_image(), kClientFile);
                 },
                 {{kReadFailed, common + ": DescriptorTable not found"}, {kMatches}, {kStale}},
                 2});

  // Even when no file gives anything, an overlay is published. The count is therefore an engaged
  // optional holding 0, and a lookup returns null.
  out.push_back({"NoFile",
                 [](Layout&) {},
                 {{kReadFailed}, {kReadFailed}, {kReadFailed, client + ": DescriptorTable not found"}},
                 0,
                 [](const ReflectionOverlay& overlay) {
                   EXPECT_EQ(overlay.tables(), std::optional<std::size_t>(0));  // present, empty
                   EXPECT_EQ(overlay.get("Sample"), nullptr);
                 }});

  out.push_back({"DescriptorSizeOutOfRange",
                 [](Layout& l) {
                   auto placed = place(l, sample_image(), kCommonFile);
                   // Overwrites the 32-bit value at table + 4 with 16 MiB. The file then fails
                   // with the same message as a bad descriptor pointer, and as a failed read
                   // rather than a rejected derivation.
                   l.put<std::int32_t>(placed.table + 4, 0x1000000);
                 },
                 {{kReadFailed, common + ": descriptor pointer not sane"}, {kReadFailed}, {kReadFailed}},
                 0});

  // Pointers that lie inside the image but run off its end.
  out.push_back({"DescriptorUnreadable",
                 [](Layout& l) {
                   auto placed = place(l, sample_image(), kCommonFile);
                   // Only 8 bytes remain after this address, so the start of the pointer is
                   // plausible and the failure comes from the read itself. The expected detail
                   // stops before the size and address, which depend on the layout.
                   l.put<std::uint64_t>(placed.table + 8, client_end() - 8);
                 },
                 {{kReadFailed, common + ": read descriptor: failed to read "}, {kReadFailed}, {kReadFailed}},
                 0});

  out.push_back({"ArraysUnreadable",
                 [](Layout& l) {
                   auto placed = place(l, sample_image(), kCommonFile);
                   // The descriptor stays readable here, so the error must name the arrays step.
                   // Of the 64 bytes it asks for, only the first 8 lie inside the image.
                   l.put<std::uint64_t>(placed.table + 48, client_end() - 8);
                 },
                 {{kReadFailed, common + ": read arrays: failed to read 64 bytes at "}, {kReadFailed}, {kReadFailed}},
                 0});

  out.push_back({"DescriptorGarbage",
                 [](Layout& l) {
                   ProtoFileImage image = sample_image();
                   // These bytes can be read but not decoded, which makes the file rejected rather
                   // than unreadable. The explicit length 6 covers the whole literal.
                   image.descriptor_bytes = std::string("\x0a\xff\xff\xff\xff\x0f", 6);
                   place(l, image, kCommonFile);
                 },
                 {{kRejected, common + ": descriptor decode: "}, {kReadFailed}, {kReadFailed}},
                 0});

  out.push_back({"MessageCountDisagrees",
                 [](Layout& l) {
                   auto placed = place(l, sample_image(), kClientFile);
                   // The descriptor counts nested messages too: Sample, Sample.Part,
                   // Sample.Part.Tag and Summary make 4. Lowering the table's own count to 3
                   // leaves the two sources in disagreement, and the whole file is dropped.
                   l.put<std::uint32_t>(placed.table + 44, 3);
                 },
                 {{kReadFailed}, {kReadFailed}, {kRejected, client + ": descriptor has 4 messages, schemas[] has 3"}},
                 0});

  out.push_back({"OuterFirstOrder",
                 [](Layout& l) {
                   ProtoFileImage image = sample_image();
                   // Puts the outer messages before their nested ones. The derivation has to find
                   // out which of the two orders a file uses, because the order decides which name
                   // goes with which block of offsets.
                   fake_game::proto_file_image_reorder(image, fake_game::proto_message_names(image.descriptor, false));
                   place(l, image, kClientFile);
                 },
                 {{kReadFailed}, {kReadFailed}, {kStale}},
                 1,
                 [](const ReflectionOverlay& overlay) {
                   // The expected offsets are looked up by name in the sample that was not
                   // reordered, so pairing a name with another message's block would show here.
                   EXPECT_EQ(row_offset(overlay, "Sample.Part", "tags"), sample_offset("Sample.Part", 3));
                   EXPECT_EQ(row_offset(overlay, "Sample", "blobs"), sample_offset("Sample", 33));
                 }});

  out.push_back({"NoHasBits",
                 [](Layout& l) {
                   ProtoFileImage image = compiled_image({"CMsgTrackedStat", "CSOEconItemAttribute"});
                   // The header size is worked out from a message that has has-bits. With none
                   // left, neither order can be tried to the end, and the error carries the reason
                   // for each, post-order first.
                   for (auto& message : image.messages) message.has_bits_offset = fake_game::kNoEntry;
                   place(l, image, kBaseFile);
                 },
                 {{kReadFailed},
                  {kRejected, base + ": post-order: no message with has-bits to calibrate the header; "
                                     "pre-order: no message with has-bits to calibrate the header"},
                  {kReadFailed}},
                 0});

  // The sizes just outside the accepted edges; the next loop holds the edges themselves, 4 and 8.
  // The lambda takes header by value because it runs long after the loop variable is gone.
  for (std::uint32_t header : {3u, 9u}) {
    const std::string size = std::to_string(header);
    out.push_back({"Header" + size,
                   [header](Layout& l) { place(l, header_image(header), kCommonFile); },
                   // The outer-first order fails in its own way, named after this.
                   {{kRejected, common + ": post-order: implausible header size " + size + "; pre-order: "},
                    {kReadFailed},
                    {kReadFailed}},
                   0});
  }
  for (std::uint32_t header : {4u, 8u}) {
    out.push_back({"Header" + std::to_string(header),
                   [header](Layout& l) { place(l, header_image(header), kCommonFile); },
                   {{kStale}, {kReadFailed}, {kReadFailed}},
                   1,
                   [](const ReflectionOverlay& overlay) {
                     EXPECT_EQ(row_offset(overlay, "Sample", "f_bytes"), sample_offset("Sample", 15));
                   }});
  }

  out.push_back({"MetadataEntryMoved",
                 [](Layout& l) {
                   auto placed = place(l, sample_image(), kClientFile);
                   // Index 3 is the block the error reports as Summary. The entry after its start
                   // must be 8, so writing 16 looks like a changed header layout and rejects the
                   // file, although every field offset is still good.
                   l.put<std::uint32_t>(placed.offsets_entry(placed.offsets_indices[3] + 1), 16);
                 },
                 {{kReadFailed},
                  {kReadFailed},
                  {kRejected, client + ": Summary: offsets[" + std::to_string(sample_image().offsets_indices()[3]) +
                                  "+1] != 8 (header layout changed)"}},
                 0});

  out.push_back(
      {"FieldInsideThePrefix",
       [](Layout& l) {
         ProtoFileImage image = sample_image();
         // Index 2 is f_int32. Offset 8 falls in the first 16 bytes of the object, which no field
         // may use; the next case puts the same field at 16, the lowest offset allowed.
         image.message("Sample").field_offsets[2] = 8;
         place(l, image, kClientFile);
       },
       {{kReadFailed}, {kReadFailed}, {kRejected, client + ": Sample.f_int32 offset 0x8 inside the vptr/metadata"}},
       0});

  out.push_back({"FieldAtTheEndOfThePrefix",
                 [](Layout& l) {
                   ProtoFileImage image = sample_image();
                   image.message("Sample").field_offsets[2] = 16;
                   place(l, image, kClientFile);
                 },
                 {{kReadFailed}, {kReadFailed}, {kStale}},
                 1,
                 [](const ReflectionOverlay& overlay) { EXPECT_EQ(row_offset(overlay, "Sample", "f_int32"), 16u); }});

  out.push_back({"FieldPastTheObject",
                 [](Layout& l) {
                   ProtoFileImage image = sample_image();
                   // An offset equal to the object size is already too far, since the object's
                   // last byte is at object_size - 1. The error therefore shows the same number
                   // twice.
                   image.message("Sample.Part.Tag").field_offsets[0] = image.message("Sample.Part.Tag").object_size;
                   place(l, image, kClientFile);
                 },
                 {{kReadFailed},
                  {kReadFailed},
                  {kRejected, fmt::format("{}: Sample.Part.Tag.value offset {:#x} >= object_size {:#x}", client,
                                          sample_image().message("Sample.Part.Tag").object_size,
                                          sample_image().message("Sample.Part.Tag").object_size)}},
                 0});

  out.push_back({"ObjectSizeUnknown",
                 [](Layout& l) {
                   ProtoFileImage image = sample_image();
                   // Both 0 and kNoEntry count as an unknown size, and then the upper bound is not
                   // applied. If 0 were taken as a real size, offset 0x4000 would reject the file.
                   image.message("Sample.Part.Tag").object_size = 0;
                   image.message("Sample.Part.Tag").field_offsets[0] = 0x4000;
                   image.message("Sample.Part").object_size = fake_game::kNoEntry;
                   image.message("Sample.Part").field_offsets[0] = 0x5000;
                   place(l, image, kClientFile);
                 },
                 {{kReadFailed}, {kReadFailed}, {kStale}},
                 1,
                 [](const ReflectionOverlay& overlay) {
                   EXPECT_EQ(row_offset(overlay, "Sample.Part.Tag", "value"), 0x4000u);
                   EXPECT_EQ(row_offset(overlay, "Sample.Part", "id"), 0x5000u);
                 }});

  out.push_back({"MessageWithoutBlock",
                 [](Layout& l) {
                   ProtoFileImage image = sample_image();
                   // The message stays in the descriptor but has no block of offsets. That costs
                   // only this message its rows; the file is still derived and published.
                   image.message("Sample.Part.Tag").listed = false;
                   place(l, image, kClientFile);
                 },
                 {{kReadFailed}, {kReadFailed}, {kStale}},
                 1,
                 [](const ReflectionOverlay& overlay) {
                   RowTableRef tag = overlay.get("Sample.Part.Tag");
                   ASSERT_NE(tag, nullptr);  // an empty table, not none
                   EXPECT_TRUE(tag->rows().empty());
                 }});

  out.push_back(
      {"MatchesTheCompiledTables",
       [](Layout& l) {
         place(l, compiled_image({"CMsgTrackedStat", "CSOEconItemAttribute", "CMsgMatchMetaDataContents"}), kBaseFile);
       },
       {{kReadFailed}, {kMatches}, {kReadFailed}},
       1,
       [](const ReflectionOverlay& overlay) {
         RowTableRef contents = overlay.get("CMsgMatchMetaDataContents");
         ASSERT_NE(contents, nullptr);
         // The nested type is named by its dotted path, which is the key under which the overlay
         // holds that message.
         EXPECT_EQ(contents->rows()[0].nested_type, "CMsgMatchMetaDataContents.MatchInfo");
       }});

  out.push_back({"FieldWithoutOffset",
                 [](Layout& l) {
                   ProtoFileImage image = compiled_image({"CMsgTrackedStat"});
                   // The field stays in the descriptor without an offset, so it gets no row. The
                   // comparison lists it by name alone, with no old and new offset, and one of the
                   // two rows remains.
                   image.messages[0].field_offsets[1] = fake_game::kNoEntry;
                   place(l, image, kBaseFile);
                 },
                 {{kReadFailed}, {kStale, "[\"CMsgTrackedStat.tracked_stat_value\"]"}, {kReadFailed}},
                 1,
                 [](const ReflectionOverlay& overlay) {
                   EXPECT_EQ(overlay.get("CMsgTrackedStat")->rows().size(), 1u);
                 }});

  // Five moved, one removed and two added fields make eight differences, but the log gives six
  // examples: the five moved ones and extra_20. The closing bracket in the expected text makes the
  // prefix comparison check where the list ends.
  out.push_back({"EightDifferences",
                 [](Layout& l) {
                   ProtoFileImage image = compiled_image({"CMsgMatchPlayerRankData"});
                   // The image holds a single message, so index 0 names the same one in the
                   // descriptor and in the layout data. Both must be changed together.
                   auto& message = *image.descriptor.mutable_message_type(0);
                   auto& shape = image.messages[0];
                   for (std::size_t i = 0; i < 5; ++i) shape.field_offsets[i] += 0x100;  // moved
                   shape.field_offsets[7] = fake_game::kNoEntry;                         // removed
                   for (int number : {20, 21}) {                                         // added
                     auto& field = *message.add_field();
                     field.set_name("extra_" + std::to_string(number));
                     field.set_number(number);
                     field.set_type(google::protobuf::FieldDescriptorProto::TYPE_UINT32);
                     // Offsets and has-bits are kept by field position, so each field added to the
                     // descriptor needs an entry in both lists. Here extra_20 lands at 0x60 + 20 =
                     // 0x74.
                     shape.field_offsets.push_back(0x60 + static_cast<std::uint32_t>(number));
                     shape.has_bits.push_back(static_cast<std::uint32_t>(number));
                   }
                   place(l, image, kBaseFile);
                 },
                 {{kReadFailed},
                  {kStale,
                   "[\"CMsgMatchPlayerRankData.initial_display_rank 0x18->0x118\", "
                   "\"CMsgMatchPlayerRankData.initial_flat_progress 0x1c->0x11c\", "
                   "\"CMsgMatchPlayerRankData.final_flat_progress 0x20->0x120\", "
                   "\"CMsgMatchPlayerRankData.desired_progress_change 0x24->0x124\", "
                   "\"CMsgMatchPlayerRankData.initial_calibration_games 0x28->0x128\", "
                   "\"CMsgMatchPlayerRankData.extra_20\"]"},
                  {kReadFailed}},
                 1});

  out.push_back({"LaterFileWins",
                 [](Layout& l) {
                   place(l, sample_image(), kCommonFile);
                   ProtoFileImage moved = sample_image();
                   // Both files define the same messages, and files are taken in order, so the
                   // client file's tables replace the common file's. Moving count by 4 tells which
                   // one was kept.
                   moved.message("Summary").field_offsets[0] += 4;
                   place(l, moved, kClientFile);
                 },
                 {{kStale}, {kReadFailed}, {kStale}},
                 2,
                 [](const ReflectionOverlay& overlay) {
                   EXPECT_EQ(row_offset(overlay, "Summary", "count"), sample_offset("Summary", 0) + 4);
                 }});

  return out;
}

// Found by gtest through argument-dependent lookup. Without it a failing case would be printed as
// the raw bytes of the struct.
void PrintTo(const DeriveCase& c, std::ostream* out) { *out << c.name; }

class LiveReflectionTest : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(LiveReflectionTest, LogsEachFileAndPublishes) {
  const DeriveCase& c = GetParam();
  Layout layout;
  c.lay_out(layout);
  auto game = FakeGame::start(layout);
  ASSERT_TRUE(game) << game.error();
  QM_OPEN_OR_SKIP(memory, game->pid());

  // The capture has to exist before the derivation runs. The cache is new for each case, so no
  // tables carry over from an earlier one.
  LogCapture capture;
  ReflectionTableCache cache;
  ReflectionOverlay overlay;
  live_reflection_derive(*memory, client_base(), kImageSize, "build-" + c.name, cache, overlay);
  const auto events = reflect_events(capture);
  // Three file lines and the closing one make 4. This is an ASSERT because the loop below indexes
  // events.
  ASSERT_EQ(events.size(), c.lines.size() + 1);
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    SCOPED_TRACE(kReflectedFiles[i]);
    EXPECT_EQ(events[i].message, c.lines[i].message);
    EXPECT_EQ(events[i].field("file"), kReflectedFiles[i]);
    EXPECT_EQ(events[i].field("build"), "build-" + c.name);
    if (c.lines[i].detail.empty()) continue;
    // A stale line carries its differences in examples, while failed and rejected lines carry the
    // reason in error.
    const auto detail = events[i].field(c.lines[i].message == kStale ? "examples" : "error");
    ASSERT_TRUE(detail);
    EXPECT_TRUE(detail->starts_with(c.lines[i].detail)) << *detail;
  }
  EXPECT_EQ(events.back().message, "live reflection derived");
  EXPECT_EQ(events.back().field("files"), std::to_string(c.files));
  if (c.check) c.check(overlay);
}

INSTANTIATE_TEST_SUITE_P(Files, LiveReflectionTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// Two attaches to one build: the second publishes the first one's tables,
// while its comparison line speaks of what it derived itself.
TEST(LiveReflectionCacheTest, ASecondAttachToTheBuildMakesNoTables) {
  ReflectionTableCache cache;
  // Starts a game of its own for each call and returns the table by reference-counted handle,
  // which stays valid after the overlay and the game are gone.
  auto derive = [&cache](const ProtoFileImage& image, LogCapture& capture) -> RowTableRef {
    Layout layout;
    place(layout, image, kBaseFile);
    auto game = FakeGame::start(layout);
    // EXPECT with an explicit return, because the ASSERT and skip macros return void and do not
    // fit a lambda that returns a value.
    EXPECT_TRUE(game) << game.error();
    if (!game) return nullptr;
    auto memory = game_process_open_for_read(static_cast<std::uint32_t>(game->pid()));
    if (!memory) return nullptr;
    ReflectionOverlay overlay;
    // The build string is the same in both calls, which is what lets the second one find the
    // tables of the first.
    live_reflection_derive(*memory, client_base(), kImageSize, "cached-build", cache, overlay);
    return overlay.get("CMsgTrackedStat");
  };
  ProtoFileImage first = compiled_image({"CMsgTrackedStat"});
  ProtoFileImage second = first;
  // Moves the first field from 24 to 64, so the two derivations can be told apart by one offset.
  second.messages[0].field_offsets[0] = 0x40;

  LogCapture capture;
  RowTableRef before = derive(first, capture);
  // Null has two causes. If the platform forbids reading the process the test is skipped;
  // otherwise the next line fails it.
  if (!before && platform::game_access_denied()) QM_NEEDS("reading another process's memory") << fake_game::reading_forbidden_reason();
  ASSERT_NE(before, nullptr);
  capture.clear();
  RowTableRef after = derive(second, capture);
  // Compares handles, not contents: the second attach must hand out the very same table, so the
  // offset below is still 24 and not 64.
  EXPECT_EQ(after, before);
  EXPECT_EQ(after->rows()[0].offset, 24u);
  const auto events = reflect_events(capture);
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].message, kStale);
  // The second derivation saw 64 where the compiled table has 24, so its own line reports one
  // moved field although the published table is the first one's.
  EXPECT_EQ(events[1].field("moved"), "1");
}

}  // namespace
}  // namespace qm::reader::test

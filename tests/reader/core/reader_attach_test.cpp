// Attaching to the fake game: finding it, the module and build id, the
// resolution of the three globals and the schema, the status document, the
// log lines, resets, and the failures along the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "core_support.h"
#include "fake_game/code_globals.h"
#include "fake_game/entity_system.h"
#include "fake_game/layout.h"
#include "fake_game/schema_system.h"
#include "log_capture.h"
#include "platform/ptrace_access.h"
#include "reader/core/reader_attach.h"
#include "reader/core/reader_resolve.h"
#include "reader/core/reader_status.h"
#include "reader/symbols/ability_name_list.h"
#include "support/environment.h"

namespace qm::reader {
namespace {
namespace fs = std::filesystem;
using fake_game::FakeGame;
using fake_game::kClientImage;
using fake_game::Layout;
using test::listing_of;
using test::pid_of;

// The log target of the reader's lines, by which the tests sort them out from whatever else is
// logged.
constexpr std::string_view kTarget = "quillmarsh_rarivuzaz_lib::reader";
// The size of the token map when no schema adds class names to it.
constexpr std::size_t kBuiltInNames = 787;

// Each value other than Full changes one thing in the scenario, so a differing attach result can
// be traced to that one change.
enum class Variant { Full, WithoutSchemaPattern, HoleInFirstChunk };

// What attach_scenario put into the layout, filled in while it builds; the tests compare what the
// reader resolved against it.
struct Globals {
  // Addresses of the global variables themselves, not of the objects they point at. schema_system
  // stays 0 in the variant without its pattern.
  std::uint64_t entity_identity_list = 0, entity_system = 0, schema_system = 0;
  // Kept so that a test which zeroes the global in the running game can put the pointer back.
  std::uint64_t schema_system_value = 0;  // the schema system object
};

Layout attach_scenario(Globals& globals, Variant variant) {
  Layout layout;
  {
    fake_game::EntitySystemBuilder entities(layout);
    globals.entity_system = entities.global();
    entities.add(1, "C_CitadelGameRulesProxy");
  }
  globals.entity_identity_list =
      fake_game::global_with_pattern(layout, fake_game::kEntityIdentityListPattern, layout.alloc(64));
  // The schema system is built inside the block below, but its address is needed after it and by
  // the tests.
  std::uint64_t& system = globals.schema_system_value;
  {
    fake_game::SchemaBuilder b(layout);
    const std::uint64_t int32 = b.type("int32");
    // Four classes, the number that the status, the log line and the schema checks expect. Adding
    // one here means changing those and the token count.
    const std::uint64_t bindings[] = {
        b.binding("C_CitadelGameRulesProxy", b.class_info({"C_CitadelGameRulesProxy", 0x600, {{"m_pGameRules", 0x5F0}}})),
        b.binding("C_CitadelGameRules",
                  b.class_info({"C_CitadelGameRules", 0x100, {{"m_eGameState", 0x30, int32}, {"m_unMatchID", 0x40}}})),
        b.binding("CCitadelPlayerController", b.class_info({"CCitadelPlayerController", 0x800, {{"m_iszPlayerName", 0x10}}})),
        b.binding("C", b.class_info({"C", 8})),
    };
    const std::uint64_t scopes[] = {b.scope("client.dll", bindings)};
    system = b.system(scopes);
  }
  // Without the pattern there is no instruction to find, although the schema objects themselves
  // are still in the game's memory.
  if (variant != Variant::WithoutSchemaPattern)
    globals.schema_system = fake_game::global_with_pattern(layout, fake_game::kSchemaSystemPattern, system);
  // Inside the image's first 1 MiB chunk, after the globals' instructions.
  if (variant == Variant::HoleInFirstChunk)
    layout.protect(kClientImage.text() + (64u << 10), fake_game::kPage, fake_game::kProtNone);
  return layout;
}

// Reads through the game, counting what is read of client.dll's image and
// how many of these are alive.
struct ReadCounts {
  // Goes up in the constructor of CountedMemory and down in its destructor.
  int alive = 0;
  // One entry for each successful open: how many earlier memories still lived at that moment.
  std::vector<int> alive_at_open;
  // Bytes asked for within the image, whether or not the read succeeded.
  std::uint64_t image_bytes = 0;
};

// Stands between the reader and the real game memory: it owns the opened memory, notes each read's
// share of the image and passes the read on unchanged. It holds only a reference to the counts,
// which must outlive it.
class CountedMemory final : public MemoryRead {
 public:
  CountedMemory(std::unique_ptr<MemoryRead> game, ReadCounts& counts) : game_(std::move(game)), counts_(counts) {
    ++counts_.alive;
  }
  ~CountedMemory() override { --counts_.alive; }
  std::uint64_t reads() const override { return game_->reads(); }

 protected:
  ReadResult<void> read_raw(std::uint64_t address, std::span<std::uint8_t> out) override {
    // The overlap of the read with the image. With the base at 0x180000000, a read of 0x20 bytes
    // from 0x17FFFFFF0 gives from = 0x180000000 and to = 0x180000010, so 16 bytes count.
    const std::uint64_t from = std::max(address, kClientImage.base);
    const std::uint64_t to = std::min(address + out.size(), kClientImage.end());
    // A read wholly outside the image gives from >= to. The test has to precede the subtraction,
    // which would wrap round on unsigned values.
    if (from < to) counts_.image_bytes += to - from;
    return game_->read_into(address, out);
  }

 private:
  std::unique_ptr<MemoryRead> game_;
  ReadCounts& counts_;
};

// A reader that looks only at `game`.
void point_at(ReaderCore& reader, const FakeGame& game) {
  reader.source.processes = [pid = pid_of(game)] { return listing_of({pid}); };
}

// For tests that need a real attach. Where the system forbids reading the game the test states
// that need through QM_NEEDS; any other failure is fatal. The refusal is looked at only after a
// failed attach. The loop's own scope lets one test use the macro twice without a clash over
// `attached`.
#define QM_ATTACH_OR_SKIP(reader)                                                                    \
  do {                                                                                               \
    auto attached = reader_attach(reader);                                                           \
    if (!attached && platform::game_access_denied())                                                 \
      QM_NEEDS("reading another process's memory") << fake_game::reading_forbidden_reason();                                         \
    ASSERT_TRUE(attached) << reader_error_display(attached.error());                                 \
  } while (0)

// One fake game serves the whole suite, while each test gets a fresh reader pointed at it. A test
// that changes the game's memory must therefore put it back before it can return.
class ReaderAttach : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = FakeGame::start(attach_scenario(globals_, Variant::Full));
    ASSERT_TRUE(started) << started.error();
    // On the heap, so that TearDownTestSuite decides when it is destroyed and not the end of the
    // program.
    game_ = new FakeGame(std::move(*started));
  }
  static void TearDownTestSuite() {
    delete game_;
    game_ = nullptr;
  }
  void SetUp() override {
    // A failed start leaves the pointer null; each test then fails here instead of dereferencing
    // it.
    ASSERT_NE(game_, nullptr);
    point_at(reader_, *game_);
  }

  std::string status_text() { return reader_status_serialize(reader_status_snapshot(reader_)); }

  static inline Globals globals_;
  static inline FakeGame* game_ = nullptr;
  ReaderCore reader_;
};

TEST_F(ReaderAttach, TheStatusOfAFullAttach) {
  QM_ATTACH_OR_SKIP(reader_);
  EXPECT_EQ(status_text(),
            fmt::format(R"({{"attached":true,"pid":{},"client_base":6442450944,"client_size":{},"build_id":"5942",)"
                        R"("globals":[{{"name":"entity_identity_list","address":{},"resolved":true,"note":null}},)"
                        R"({{"name":"entity_system","address":{},"resolved":true,"note":null}},)"
                        R"({{"name":"schema_system","address":{},"resolved":true,"note":null}}],)"
                        R"("schema_classes":4,"entity_count":0,"last_error":null}})",
                        game_->pid(), kClientImage.size_of_image(), globals_.entity_identity_list,
                        globals_.entity_system, globals_.schema_system));
  EXPECT_EQ(reader_.entity_identity_list(), globals_.entity_identity_list);
  EXPECT_EQ(reader_.entity_system(), globals_.entity_system);
  EXPECT_EQ(reader_.schema_system(), globals_.schema_system);
  EXPECT_EQ(reader_.scans()->client_image_size(), kClientImage.size_of_image());
  EXPECT_EQ(schema_field_offset(reader_.schema(), "C_CitadelGameRules", "m_unMatchID"), 0x40u);
  // The class names join the built-in names, "C" only as itself.
  EXPECT_EQ(reader_.token_map().size(), kBuiltInNames + 6);
}

TEST_F(ReaderAttach, TheAttachLinesInOrder) {
  // Has to exist before the attach, whose lines it is to catch.
  testing::LogCapture log;
  QM_ATTACH_OR_SKIP(reader_);
  std::vector<testing::LoggedEvent> lines;
  for (const auto& event : log.events())
    if (event.target == kTarget && event.level == log::Level::Info) lines.push_back(event);
  // Finds a line by its exact message. The lambda returns a value, so it can use only a non-fatal
  // expectation; a missing message is reported by its text and yields end().
  auto line = [&](std::string_view message) {
    auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& e) { return e.message == message; });
    EXPECT_NE(it, lines.end()) << message;
    return it;
  };
  const auto found = line("found deadlock.exe"), located = line("located client.dll"),
             build = line("game build id"), schema = line("schema resolved"), tokens = line("string-token map built");
  // Iterators into one vector compare by position, so this chain states the order of the lines and
  // allows others between them.
  ASSERT_TRUE(found < located && located < build && build < schema && schema < tokens);
  EXPECT_EQ(found->field("pid"), std::to_string(game_->pid()));
  EXPECT_EQ(located->field("base"), "0x180000000");
  EXPECT_EQ(located->field("size"), std::to_string(kClientImage.size_of_image()));
  EXPECT_EQ(build->field("build"), "5942");
  EXPECT_EQ(schema->field("classes"), "4");
  EXPECT_EQ(tokens->field("tokens"), std::to_string(reader_.token_map().size()));
  EXPECT_EQ(line(fmt::format("global schema_system = {:#x}", globals_.schema_system))->level, log::Level::Info);
}

// The image is read once and searched twice (the live reflection's table
// locator and the byte patterns): beside it only the module's header page
// and the schema system global are read from the image.
TEST_F(ReaderAttach, TheImageIsReadOncePerAttach) {
  ReadCounts counts;
  // Replaces the reader's way of opening the game. The real open still does the work, and its
  // error is handed on as it is.
  reader_.source.open = [&](std::uint32_t pid) -> ReadResult<std::unique_ptr<MemoryRead>> {
    auto game = game_memory_open(pid);
    if (!game) return std::unexpected(game.error());
    // Noted before the new wrapper is made, so the number covers earlier memories only.
    counts.alive_at_open.push_back(counts.alive);
    return std::make_unique<CountedMemory>(std::move(*game), counts);
  };
  QM_ATTACH_OR_SKIP(reader_);
  // An exact sum, so it must be checked before the second attach adds its own reads. A separate
  // read of the image for each search would add another size_of_image() to it.
  EXPECT_EQ(counts.image_bytes, kClientImage.size_of_image() + fake_game::kPage + 8);

  // A second attach lets the first process go before it opens the game.
  QM_ATTACH_OR_SKIP(reader_);
  EXPECT_EQ(counts.alive_at_open, (std::vector<int>{0, 0}));
  EXPECT_EQ(counts.alive, 1);
  // Needed for more than the check: `counts` is local while reader_ belongs to the fixture and
  // outlives it, and the wrapper's destructor writes to the counts.
  reader_reset(reader_);
  EXPECT_EQ(counts.alive, 0);
}

TEST_F(ReaderAttach, AFailedSchemaWalkLeavesTheBuiltInNames) {
  QM_ATTACH_OR_SKIP(reader_);
  // Changed in the running game after a good attach, so the patterns still resolve and only the
  // walk behind the global fails.
  ASSERT_TRUE(game_->write_value<std::uint64_t>("global.schema_system", 0));
  testing::LogCapture log;
  // The result is kept and judged only after the next line has restored the pointer, because the
  // later tests share this game.
  const bool resolved = reader_resolve(reader_);
  ASSERT_TRUE(game_->write_value("global.schema_system", globals_.schema_system_value));
  EXPECT_FALSE(resolved);
  // The classes of the earlier good walk are gone too; a failed walk does not leave the old schema
  // in place.
  EXPECT_EQ(reader_.schema().class_fields.size(), 0u);
  EXPECT_EQ(reader_.token_map().size(), kBuiltInNames);
  // The failure costs the schema, not the list of globals or the attachment.
  EXPECT_EQ(reader_.globals().size(), 3u);
  EXPECT_EQ(log.matching(log::Level::Warn, "schema walk failed: "),
            std::vector<std::string>{"schema walk failed: schema: schema system pointer is null"});
  EXPECT_TRUE(reader_.attached());
}

// No game running is the reader's rest state, not its failure: the status
// holds no error then, whatever failed before. A real failure stays across
// a reset until an attach succeeds.
TEST_F(ReaderAttach, WithoutAGameTheStatusHoldsNoErrorAndARealOneStaysAcrossAReset) {
  QM_ATTACH_OR_SKIP(reader_);
  // The reader is still attached here, so the failed attach also has to let the old process go.
  reader_.source.processes = [] { return std::vector<platform::ProcessInfo>{}; };
  // The refusal flag and the old error are both planted; finding no game must clear the two of
  // them.
  platform::set_game_access_denied(true);
  reader_.last_error = "schema: schema system pointer is null";
  auto attached = reader_attach(reader_);
  ASSERT_FALSE(attached);
  EXPECT_EQ(attached.error(), ReaderError::process_not_found());
  EXPECT_FALSE(platform::game_access_denied());
  EXPECT_FALSE(reader_.process());
  EXPECT_EQ(status_text(),
            R"({"attached":false,"pid":null,"client_base":null,"client_size":null,"build_id":null,"globals":[],)"
            R"("schema_classes":0,"entity_count":0,"last_error":null})");

  // Set by hand, to show that the reset itself leaves an error alone.
  reader_.last_error = "client.dll module not found in target process";
  reader_reset(reader_);
  EXPECT_EQ(reader_.last_error, "client.dll module not found in target process");
  // The next successful attach clears it.
  point_at(reader_, *game_);
  QM_ATTACH_OR_SKIP(reader_);
  EXPECT_EQ(reader_.last_error, std::nullopt);
}

TEST(ReaderAttachFailures, AGameThatEndsBeforeItsMapIsRead) {
  Globals globals;
  QM_START_GAME(game, attach_scenario(globals, Variant::Full));
  ReaderCore reader;
  point_at(reader, game);
  const std::uint32_t pid = pid_of(game);
  // The hook is the one point between opening the process and reading its map, so the game is
  // ended right there. The memory is opened first, and that open is not what fails.
  reader.source.open = [&](std::uint32_t opened) {
    auto memory = game_memory_open(opened);
    EXPECT_TRUE(game.exit());
    return memory;
  };
  auto attached = reader_attach(reader);
  ASSERT_FALSE(attached);
  // Comes before the text is compared, since a refused read would bring a different error.
  if (platform::game_access_denied()) QM_NEEDS("reading another process's memory") << fake_game::reading_forbidden_reason();
  const std::string expected = fmt::format("reading /proc/{}/maps: No such file or directory (errno 2)", pid);
  // With the process gone its folder under /proc is gone as well, hence errno 2. The same text has
  // to reach both the caller and last_error.
  EXPECT_EQ(attached.error(), ReaderError::other(expected));
  EXPECT_EQ(reader.last_error, expected);
  EXPECT_FALSE(reader.attached());
  EXPECT_FALSE(reader.process());
}

// The module is checked again on the opened process: a client.dll that
// left the Steam library in between is no module of the game.
TEST(ReaderAttachFailures, AModuleThatLeftTheSteamLibrary) {
  Globals globals;
  QM_START_GAME(game, attach_scenario(globals, Variant::Full));
  ReaderCore reader;
  point_at(reader, game);
  // By the time of the open the process has already been accepted from the listing. Mapped files
  // follow their renamed folder, so the map read afterwards shows client.dll outside
  // steamapps/common.
  reader.source.open = [&](std::uint32_t pid) {
    fs::rename(game.root() / "steamapps", game.root() / "games");
    return game_memory_open(pid);
  };
  auto attached = reader_attach(reader);
  ASSERT_FALSE(attached);
  if (platform::game_access_denied()) QM_NEEDS("reading another process's memory") << fake_game::reading_forbidden_reason();
  EXPECT_EQ(attached.error(), ReaderError::module_not_found());
  EXPECT_EQ(reader.last_error, "client.dll module not found in target process");
  EXPECT_FALSE(reader.process());
}

TEST(ReaderAttachVariants, AMissingPatternLeavesItsGlobalUnresolved) {
  Globals globals;
  QM_START_GAME(game, attach_scenario(globals, Variant::WithoutSchemaPattern));
  ReaderCore reader;
  point_at(reader, game);
  testing::LogCapture log;
  QM_ATTACH_OR_SKIP(reader);
  // Fatal, because the next check indexes the third entry. An unresolved global keeps its place in
  // the list, with a note in place of an address.
  ASSERT_EQ(reader.globals().size(), 3u);
  EXPECT_EQ(reader.globals()[2],
            (ResolvedGlobal{"schema_system", std::nullopt, "signature not found: schema_system", false}));
  EXPECT_EQ(reader.schema_system(), std::nullopt);
  // The other globals resolve as usual; one missing pattern does not stop the search for the rest.
  EXPECT_EQ(reader.entity_system(), globals.entity_system);
  EXPECT_EQ(log.matching(log::Level::Error, "global schema_system"),
            std::vector<std::string>{"global schema_system unresolved: signature not found: schema_system"});
  EXPECT_EQ(log.matching(log::Level::Warn, "schema system global"),
            std::vector<std::string>{"schema system global unresolved — field offsets unavailable"});
  EXPECT_EQ(reader.token_map().size(), kBuiltInNames);
  EXPECT_TRUE(reader.attached()) << "attach succeeds whatever resolved";
  // The resolution reports failure even though the attach that contains it succeeded.
  EXPECT_FALSE(reader_resolve(reader));
}

TEST(ReaderAttachVariants, AnInaccessiblePageInTheFirstChunkIsReadAround) {
  Globals globals;
  QM_START_GAME(game, attach_scenario(globals, Variant::HoleInFirstChunk));
  ReaderCore reader;
  point_at(reader, game);
  QM_ATTACH_OR_SKIP(reader);
  // The instructions for the globals lie in the same chunk as the closed page. Giving up the whole
  // chunk for one failed read would lose them.
  EXPECT_EQ(reader.entity_identity_list(), globals.entity_identity_list);
  EXPECT_EQ(reader.entity_system(), globals.entity_system);
  EXPECT_EQ(reader.schema_system(), globals.schema_system);
  EXPECT_EQ(reader.schema().class_fields.size(), 4u);
}

// What the scans learned of one game process goes with it: a re-attach, and
// the detached reader between, start with no anchor and no live tables of
// the last game, while a scan still holding the last game's memory keeps
// writing there, and what holds for the build stays shared.
TEST_F(ReaderAttach, AReattachStartsWithNoScanMemoryOfTheLastGame) {
  QM_ATTACH_OR_SKIP(reader_);
  // Holding the pointer keeps the first game's scan memory alive across the re-attach, as a scan
  // still running would.
  const std::shared_ptr<ScanMemory> first = reader_.scans();
  ASSERT_TRUE(first->overlay.tables().has_value()) << "the attach derives the live tables";
  // A marker that the second attachment must not show. The process is the same both times, so it
  // is the new attach that clears it, not a new pid.
  first->anchors.put("match", {ScanRegion{0x1000, 0x100}});

  QM_ATTACH_OR_SKIP(reader_);
  const std::shared_ptr<ScanMemory> second = reader_.scans();
  EXPECT_NE(second.get(), first.get());
  EXPECT_TRUE(second->anchors.get("match").empty());
  // The addresses are compared, because what counts is that both share one object and not that two
  // objects have equal contents.
  EXPECT_EQ(&second->reflection_tables, &first->reflection_tables);
  EXPECT_EQ(&second->salts_cache_anchor, &first->salts_cache_anchor);

  // A scan of the first game that ends now writes into that game only.
  first->anchors.put("lobby", {ScanRegion{0x2000, 0x10}});
  EXPECT_TRUE(second->anchors.get("lobby").empty());

  // Planted again so that the detached reader below has something it could wrongly have kept.
  second->anchors.put("match", {ScanRegion{0x3000, 0x10}});
  reader_reset(reader_);
  EXPECT_FALSE(reader_.scans()->overlay.tables().has_value());
  EXPECT_TRUE(reader_.scans()->anchors.get("match").empty());
}

// The face hands the game only while one is attached.
TEST_F(ReaderAttach, WithGameRunsOnlyWhileAttached) {
  // A reader of its own that borrows the fixture's source, so it looks at the same game but starts
  // detached.
  GameReader reader;
  reader.game_source_set(reader_.source);
  int runs = 0;
  // The callback would count its run before returning the pid, so `runs` shows whether it was
  // called at all.
  EXPECT_EQ(reader.with_game([&](Attached& game) { return ++runs, game.pid; }), std::nullopt);
  // A callback without a result reports by a bool whether it ran.
  EXPECT_FALSE(reader.with_game([&](Attached&) { ++runs; }));
  EXPECT_EQ(runs, 0);

  const auto attached = reader.with_reader(reader_attach);
  if (!attached && platform::game_access_denied())
    QM_NEEDS("reading another process's memory") << fake_game::reading_forbidden_reason();
  ASSERT_TRUE(attached) << reader_error_display(attached.error());
  EXPECT_EQ(reader.with_game([](Attached& game) { return game.pid; }), pid_of(*game_));
  // Both ways lead to the same scan memory, not to equal copies of it.
  EXPECT_EQ(reader.scan_memory(), reader.with_game([](Attached& game) { return game.scans; }));
  reader.with_reader(reader_reset);
  // After the reset the face refuses again, although the game itself is still running.
  EXPECT_EQ(reader.with_game([](Attached& game) { return game.pid; }), std::nullopt);
}

}  // namespace
}  // namespace qm::reader

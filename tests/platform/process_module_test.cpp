// What the reader learns of the game from outside: its name among the
// processes, its memory map, and its module found as the layer maps it.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_game/fake_game.h"
#include "fake_game/layout.h"
#include "platform/proc_info.h"
#include "platform/process_handle.h"
#include "platform/process_maps.h"
#include "platform/process_module.h"
#include "support/environment.h"

namespace qm::platform {
namespace {

using fake_game::FakeGame;
using fake_game::kClientImage;
using fake_game::kGameImage;

// One game process serves the whole suite, since the tests only look at it from outside and leave
// it unchanged.
class FakeGameProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = FakeGame::start();
    ASSERT_TRUE(started) << started.error();
    game_ = new FakeGame(std::move(*started));
  }
  static void TearDownTestSuite() {
    delete game_;
    game_ = nullptr;
  }
  // A failed start leaves game_ null. Failing here keeps the test body from running, where pid()
  // would go through that null pointer.
  void SetUp() override { ASSERT_NE(game_, nullptr); }
  static std::uint32_t pid() { return static_cast<std::uint32_t>(game_->pid()); }

  static FakeGame* game_;
};

FakeGame* FakeGameProcessTest::game_ = nullptr;

TEST_F(FakeGameProcessTest, TheGameIsFoundByItsName) {
  auto info = process_info(pid());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->comm, "deadlock.exe");
  EXPECT_EQ(info->arg0, "deadlock.exe");  // the last part of a Windows path
  // The name is compared without regard to case, but as a whole: "deadlock" without its ending
  // must not find the game.
  for (std::string_view name : {"deadlock.exe", "DEADLOCK.EXE"}) {
    auto pids = processes_named(process_list(), name);
    EXPECT_NE(std::find(pids.begin(), pids.end(), pid()), pids.end()) << name;
  }
  auto others = processes_named(process_list(), "deadlock");
  EXPECT_EQ(std::find(others.begin(), others.end(), pid()), others.end());
}

TEST_F(FakeGameProcessTest, TheModuleIsTheLowestHeaderMappingOfItsFile) {
  auto handle = process_open_for_read(pid());
  // Only a denied access is passed to QM_NEEDS, as a matter of the machine's settings. Any other
  // error fails the next assertion.
  if (!handle && handle.error().access_denied()) QM_NEEDS("reading another process's memory") << fake_game::reading_forbidden_reason();
  ASSERT_TRUE(handle) << handle.error().text;
  for (std::string_view name : {"client.dll", "CLIENT.DLL"}) {
    auto client = module_find(*handle, name);
    ASSERT_TRUE(client) << name;
    // The decoy "client.dll.bak" is mapped lower, from offset 0 too.
    EXPECT_EQ(client->base, kClientImage.base);
    EXPECT_EQ(client->size, kClientImage.size_of_image());
    EXPECT_TRUE(client->path.ends_with("/game/citadel/bin/win64/client.dll")) << client->path;
  }
  // The game's own program is found the same way as a library: by file name, with its size taken
  // from its header.
  auto exe = module_find(*handle, "deadlock.exe");
  ASSERT_TRUE(exe);
  EXPECT_EQ(exe->base, kGameImage.base);
  EXPECT_EQ(exe->size, kGameImage.size_of_image());
  // The decoy is found when asked for by its full name, so the searches above passed it over by
  // name and not because it was unreadable.
  EXPECT_EQ(module_find(*handle, "client.dll.bak")->base, fake_game::kDecoyModuleBase);
  EXPECT_FALSE(module_find(*handle, "client"));
  EXPECT_FALSE(module_find(*handle, "server.dll"));
  // Four searches found something: client.dll twice, deadlock.exe and client.dll.bak. The two that
  // found nothing must not have read memory at all, so names are settled from the map first.
  EXPECT_EQ(handle->reads(), 4u);  // one header read for each module found
}

TEST_F(FakeGameProcessTest, TheMapShowsTheLayersShapes) {
  auto mappings = process_mappings(pid());
  ASSERT_TRUE(mappings);
  // Finds the mapping that starts exactly at the address. A miss records a failure and returns a
  // static empty mapping, so the reference stays valid and the remaining checks still run. Found
  // references point into mappings and live as long as it does.
  auto at = [&](std::uint64_t address) -> const Mapping& {
    auto it = std::find_if(mappings->begin(), mappings->end(), [&](const Mapping& m) { return m.start == address; });
    if (it == mappings->end()) ADD_FAILURE() << "no mapping starts at " << std::hex << address;
    static const Mapping none;
    return it == mappings->end() ? none : *it;
  };
  // Rebuilds the four letters the kernel prints, such as "r-xp"; the last one is s for shared and
  // p for private.
  auto perms = [](const Mapping& m) {
    return std::string{m.readable ? 'r' : '-', m.writable ? 'w' : '-', m.executable ? 'x' : '-', m.shared ? 's' : 'p'};
  };
  const Mapping& header = at(kClientImage.base);
  EXPECT_EQ(perms(header), "r--p");
  EXPECT_EQ(header.size(), fake_game::kPage);
  EXPECT_EQ(header.offset, 0u);
  EXPECT_EQ(header.file_name(), "client.dll");
  EXPECT_EQ(perms(at(kClientImage.text())), "r-xp");
  // The header mapping carries the file's name, but the code mapping is anonymous. A search that
  // wants a file name on every part of a module would miss this one.
  EXPECT_TRUE(at(kClientImage.text()).anonymous());
  EXPECT_EQ(perms(at(kClientImage.rdata())), "r--p");
  EXPECT_EQ(perms(at(kClientImage.data())), "rw-p");
  // The data mapping closes the image: its end is the image's end.
  EXPECT_EQ(at(kClientImage.data()).end, kClientImage.end());

  fake_game::Layout layout;
  EXPECT_EQ(perms(at(layout.place("heap.rw"))), "rw-p");
  EXPECT_EQ(perms(at(layout.place("heap.gap"))), "---p");
  EXPECT_EQ(perms(at(layout.place("heap.ro"))), "r--p");
  EXPECT_EQ(perms(at(layout.place("heap.rwx"))), "rwxp");
  // 160u << 20 is 160 MiB.
  EXPECT_EQ(at(layout.place("heap.sparse")).size(), 160u << 20);
  const Mapping& shared = at(layout.place("shared.file"));
  EXPECT_EQ(perms(shared), "rw-s");
  EXPECT_EQ(shared.file_name(), "shared.bin");
  EXPECT_FALSE(shared.anonymous());
}

// Six lines go in and four mappings come out. The line of plain words and the one whose start is
// not hexadecimal are dropped without failing the rest.
TEST(ProcessMapsTest, LinesAreParsedAsTheKernelWritesThem) {
  auto mappings = parse_mappings(
      "00400000-00452000 r-xp 00000000 08:02 173521      /usr/bin/dbus-daemon\n"
      "7f1c2a000000-7f1c2a021000 rw-p 00000000 00:00 0                          [heap]\n"
      "7f1c2b000000-7f1c2b001000 r--s 00003000 fd:01 42   /home/u/My Games/a file.dll (deleted)\n"
      "7f1c2c000000-7f1c2c010000 ---p 00000000 00:00 0\n"
      "not a mapping line\n"
      "zz-10 rw-p 0 00:00 0\n");
  ASSERT_EQ(mappings.size(), 4u);
  EXPECT_EQ(mappings[0].start, 0x400000u);
  EXPECT_EQ(mappings[0].end, 0x452000u);
  EXPECT_TRUE(mappings[0].executable);
  EXPECT_EQ(mappings[0].file_name(), "dbus-daemon");
  EXPECT_EQ(mappings[1].path, "[heap]");
  // "[heap]" is kept as the path but is the kernel's label and no file, so there is no file name.
  EXPECT_EQ(mappings[1].file_name(), "");
  EXPECT_TRUE(mappings[1].writable && !mappings[1].shared);
  // The path runs to the end of the line: spaces inside it and the "(deleted)" mark stay.
  EXPECT_EQ(mappings[2].path, "/home/u/My Games/a file.dll (deleted)");
  // The offset is read as hexadecimal, 00003000 being 0x3000, while the inode 42 is decimal.
  EXPECT_EQ(mappings[2].offset, 0x3000u);
  EXPECT_EQ(mappings[2].inode, 42u);
  EXPECT_TRUE(mappings[2].shared);
  EXPECT_TRUE(mappings[3].path.empty());
  EXPECT_FALSE(mappings[3].readable);
}

TEST(PeImageSizeTest, OnlyAPlausiblePe32PlusHeaderGivesASize) {
  const fake_game::Bytes good = fake_game::pe_header_page(kClientImage);
  EXPECT_EQ(pe_image_size(good), kClientImage.size_of_image());
  // Each case overwrites a few bytes in a fresh copy of the good header, so a refusal can only
  // come from that one change.
  struct Case {
    const char* what;
    std::size_t at;
    std::vector<std::uint8_t> bytes;
  };
  // Numbers are little-endian. The PE signature lies at 0x80, followed by 4 bytes of signature and
  // 20 of file header, so the optional header starts at 0x98. Its first two bytes tell PE32
  // (0x10b) from PE32+, and the image size lies 56 bytes in. The last case gives 0x90000000, above
  // the limit of 0x80000000.
  const Case broken[] = {
      {"no MZ", 0, {'Z', 'M'}},
      {"no PE signature", 0x80, {'P', 'F'}},
      {"a PE32 header", 0x98, {0x0b, 0x01}},
      {"a header offset past the page", 0x3c, {0xf0, 0x0f, 0, 0}},
      {"a size of 0", 0x98 + 56, {0, 0, 0, 0}},
      {"a size beyond 2 GiB", 0x98 + 56, {0, 0, 0, 0x90}},
  };
  for (const Case& c : broken) {
    fake_game::Bytes header = good;
    std::copy(c.bytes.begin(), c.bytes.end(), header.begin() + static_cast<std::ptrdiff_t>(c.at));
    EXPECT_FALSE(pe_image_size(header)) << c.what;
  }
  // These bytes end just where the signature would begin, so the parser must check the length
  // before it reads there.
  EXPECT_FALSE(pe_image_size(std::span(good).first(0x80)));
}

}  // namespace
}  // namespace qm::platform

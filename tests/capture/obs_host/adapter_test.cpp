// The adapter choice over a DRM class folder laid out as the kernel does:
// card<N> entries whose device link leads to a PCI (or other) device.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "capture/obs_host/obs_boot.h"
#include "fixtures/log_capture.h"
#include "support/temp_dir.h"

namespace qm::capture {
namespace {
namespace fs = std::filesystem;

// Builds a small device tree in a temporary folder, so the adapter choice runs without reading the
// machine's own cards. Cards are numbered by the test, and each number can be used once per tree,
// since making a link that already exists throws.
class FakeSysfs {
 public:
  // The two bus folders are the targets of the devices' subsystem links, which is where a PCI card
  // and a platform one differ.
  FakeSysfs() {
    fs::create_directories(root_ / "class/drm");
    fs::create_directories(root_ / "bus/pci");
    fs::create_directories(root_ / "bus/platform");
  }
  fs::path drm() const { return root_ / "class/drm"; }

  // A card whose device sits on the PCI bus (vram 0: no memory file).
  void pci_card(int n, const std::string& driver, std::uint64_t vram, const std::string& vendor = "0x1002") {
    // The number becomes the bus part of a PCI-style address, so card 1 sits at 0000:01:00.0; the
    // pattern holds for single digits only.
    fs::path device = root_ / "devices" / ("0000:0" + std::to_string(n) + ":00.0");
    fs::create_directories(device);
    fs::create_directories(root_ / "drivers" / driver);
    fs::create_directory_symlink(root_ / "bus/pci", device / "subsystem");
    // The driver has no file of its own: its name is the last part of this link's target, and it
    // appears in the log line as "amdgpu" or "i915".
    fs::create_directory_symlink(root_ / "drivers" / driver, device / "driver");
    // The ids carry the 0x prefix and the newline that sysfs gives them; the expected
    // "[8086:73bf]" shows that the reader strips both.
    write(device / "vendor", vendor + "\n");
    write(device / "device", "0x73bf\n");
    // The total is in bytes. A card without the file is listed with 0 MB and is not treated as an
    // error.
    if (vram) write(device / "mem_info_vram_total", std::to_string(vram) + "\n");
    card(n, device);
  }
  // A card without a PCI device (a virtual or firmware framebuffer).
  void software_card(int n) {
    fs::path device = root_ / "devices" / ("simple-framebuffer." + std::to_string(n));
    fs::create_directories(device);
    fs::create_directory_symlink(root_ / "bus/platform", device / "subsystem");
    card(n, device);
  }
  // Connectors and render nodes share the folder with the cards but get no device link here.
  void connector(const std::string& name) { fs::create_directories(drm() / name); }

 private:
  void card(int n, const fs::path& device) {
    fs::path card = drm() / ("card" + std::to_string(n));
    fs::create_directories(card);
    fs::create_directory_symlink(device, card / "device");
  }
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  // Must stay declared before root_, which is initialised from its path: members are built in the
  // order of their declaration.
  qm::test::TempDir dir_{"qm-drm"};
  fs::path root_ = dir_.path();
};

constexpr std::uint64_t MiB = 1024 * 1024;

// Card 1 wins with 8192 MB against 512 MB, so the choice does not simply take the first card. The
// connector names also begin with "card"; counting them would change the "2 GPUs" of the log line
// and could shift the index.
TEST(GpuAdapterPick, MostDedicatedMemoryWinsAndIsLogged) {
  testing::LogCapture logs;
  FakeSysfs sysfs;
  sysfs.pci_card(0, "i915", 512 * MiB, "0x8086");
  sysfs.pci_card(1, "amdgpu", 8192 * MiB);
  sysfs.connector("card0-HDMI-A-1");
  sysfs.connector("card1-DP-1");
  sysfs.connector("renderD128");
  EXPECT_EQ(obs_adapter_pick(sysfs.drm()), 1u);
  auto info = logs.matching(log::Level::Info, "GPUs");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0],
            "capture: 2 GPUs [0: i915 [8086:73bf] (512 MB), 1: amdgpu [1002:73bf] (8192 MB)] — OBS on adapter 1 (most "
            "dedicated VRAM)");
  EXPECT_EQ(logs.events()[0].target, "quillmarsh_rarivuzaz_lib::capture::obs_host");
}

TEST(GpuAdapterPick, TiesKeepTheLowerIndex) {
  FakeSysfs sysfs;
  sysfs.pci_card(0, "amdgpu", 4096 * MiB);
  sysfs.pci_card(1, "amdgpu", 4096 * MiB);
  // Only a strictly larger amount replaces the current choice, so equal cards give the same
  // adapter on each run. The platform function is called directly, as no log line is of interest
  // here.
  EXPECT_EQ(platform::gpu_adapter_pick(sysfs.drm()).index, 0u);
}

// The index handed to OBS is a position among the cards, software ones included. Leaving card 0
// out of the count would give 1 here and select the nouveau card instead of the amdgpu one.
TEST(GpuAdapterPick, SoftwareAdaptersCountForTheIndexButAreNotListed) {
  testing::LogCapture logs;
  FakeSysfs sysfs;
  sysfs.software_card(0);
  sysfs.pci_card(1, "nouveau", 0);
  sysfs.pci_card(2, "amdgpu", 2048 * MiB);
  // Two hardware adapters: the INFO lists only them, under their positions.
  EXPECT_EQ(obs_adapter_pick(sysfs.drm()), 2u);
  auto info = logs.matching(log::Level::Info, "GPUs");
  ASSERT_EQ(info.size(), 1u);
  EXPECT_NE(info[0].find("[1: nouveau [1002:73bf] (0 MB), 2: amdgpu"), std::string::npos) << info[0];

  // One hardware card still gets index 1, because the software card before it holds position 0.
  FakeSysfs single;
  single.software_card(0);
  single.pci_card(1, "amdgpu", 1024 * MiB);
  auto pick = platform::gpu_adapter_pick(single.drm());
  EXPECT_EQ(pick.index, 1u);
  EXPECT_FALSE(pick.info);  // one hardware adapter: nothing to say

  // No card reports any memory, so nothing beats the starting choice and index 0 stays, even
  // though that is the software card.
  FakeSysfs none;
  none.software_card(0);
  none.pci_card(1, "nouveau", 0);
  EXPECT_EQ(platform::gpu_adapter_pick(none.drm()).index, 0u);
}

TEST(GpuAdapterPick, AnUnreadableListWarnsAndGivesAdapterZero) {
  testing::LogCapture logs;
  // The caller gets a plain index with no failure result: an unreadable folder shows only in the
  // warning, which carries the system's error text.
  EXPECT_EQ(obs_adapter_pick("/nonexistent/qm/drm"), 0u);
  auto warns = logs.matching(log::Level::Warn, "DRM adapter list unavailable");
  ASSERT_EQ(warns.size(), 1u);
  EXPECT_TRUE(warns[0].starts_with("capture: DRM adapter list unavailable (No such file or directory)")) << warns[0];
  EXPECT_TRUE(warns[0].ends_with("; OBS uses adapter 0"));
}

}  // namespace
}  // namespace qm::capture

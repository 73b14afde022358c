#pragma once
// The graphics adapters the kernel's DRM subsystem lists under
// /sys/class/drm, and the choice of the one the capture library renders on:
// the hardware adapter with the most dedicated video memory.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "util/result.h"

namespace qm::platform {

inline constexpr const char* kDrmClassRoot = "/sys/class/drm";

struct GpuAdapter {
  std::uint32_t index = 0;  // position among the cards, software ones counted
  std::string description;  // driver and PCI ids, e.g. "amdgpu [1002:73bf]"
  std::uint64_t vram_bytes = 0;
  bool software = false;  // no PCI device behind the card
};

// The "card<N>" entries in the order of N. Connectors ("card0-HDMI-A-1")
// and render nodes are not adapters. Fails only when the folder itself
// cannot be read; the error is the system's text.
Result<std::vector<GpuAdapter>> gpu_adapters_list(const std::filesystem::path& drm_root);

struct GpuAdapterPick {
  std::uint32_t index = 0;
  // What the caller logs: INFO when more than one hardware adapter was seen,
  // WARN when the list could not be read.
  std::optional<std::string> info;
  std::optional<std::string> warning;
};

// Ties keep the lower index; an adapter without dedicated memory never
// replaces adapter 0. Never fails: 0 whenever nothing better is known.
GpuAdapterPick gpu_adapter_pick(const std::filesystem::path& drm_root = kDrmClassRoot);

}  // namespace qm::platform

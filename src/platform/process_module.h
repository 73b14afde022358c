#pragma once
// A loaded image (a Windows module under the compatibility layer) of a
// process: found in its memory map, sized by the PE header in its memory.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/process_handle.h"
#include "platform/process_maps.h"

namespace qm::platform {

struct ModuleInfo {
  std::uint64_t base = 0;
  // SizeOfImage of the module's PE32+ header; 0 when the header cannot be
  // read or holds no plausible size.
  std::uint64_t size = 0;
  std::string path;  // as the process's memory map names the file
};

// SizeOfImage of a PE32+ header (the module's first page), or nothing when
// the bytes are not one or the size is not plausible for an image.
std::optional<std::uint32_t> pe_image_size(std::span<const std::uint8_t> header);
// SizeOfImage as the header states it, plausible or not.
std::optional<std::uint32_t> pe_size_of_image(std::span<const std::uint8_t> header);

// The mapping at a module's base: the lowest mapping at file offset 0 of a
// file named `file_name` (ASCII case ignored).
std::optional<Mapping> module_mapping(std::span<const Mapping> mappings, std::string_view file_name);

// The module whose file is named `file_name`, its base found as above. The layer maps only
// the header page from the file, so the size comes from that header, read
// through `process` (one counted read).
std::optional<ModuleInfo> module_find(const ProcessHandle& process, std::string_view file_name);

}  // namespace qm::platform

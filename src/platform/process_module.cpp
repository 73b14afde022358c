/*
 * Finds a module's base in a process's memory map and reads its size from the PE header at that
 * base. module_find joins the steps: the mappings come from process_maps, module_mapping picks the
 * base, and the header bytes read through the ProcessHandle go to pe_image_size, which accepts
 * only a plausible value from pe_size_of_image.
 */
#include "platform/process_module.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/process_maps.h"
#include "util/text.h"

namespace qm::platform {
namespace {

constexpr std::size_t kHeaderPage = 4096;
constexpr std::uint16_t kPe32PlusMagic = 0x20b;
// An image smaller than its header page or beyond the format's 2 GiB is a
// header we misread, not a module.
constexpr std::uint32_t kImageSizeMin = 0x1000;
constexpr std::uint32_t kImageSizeMax = 0x8000'0000;

// Copies with memcpy because the header offset may be unaligned. There is no bounds check here:
// the caller must have proved that at + sizeof(T) fits.
template <typename T>
T load(std::span<const std::uint8_t> bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

}  // namespace

std::optional<std::uint32_t> pe_size_of_image(std::span<const std::uint8_t> header) {
  constexpr std::size_t kLfanewAt = 0x3c;
  constexpr std::size_t kOptionalAt = 4 + 20;  // after "PE\0\0" and the file header
  constexpr std::size_t kSizeOfImageAt = 56;
  if (header.size() < kLfanewAt + 4 || header[0] != 'M' || header[1] != 'Z') return std::nullopt;
  const std::size_t pe = load<std::uint32_t>(header, kLfanewAt);
  // Testing pe against the size first keeps the subtraction from wrapping. With pe = 0x80 the size
  // field sits at 128 + 24 + 56 = 208, so the header must hold at least 212 bytes.
  if (pe > header.size() || header.size() - pe < kOptionalAt + kSizeOfImageAt + 4) return std::nullopt;
  if (std::memcmp(header.data() + pe, "PE\0\0", 4) != 0) return std::nullopt;
  if (load<std::uint16_t>(header, pe + kOptionalAt) != kPe32PlusMagic) return std::nullopt;
  return load<std::uint32_t>(header, pe + kOptionalAt + kSizeOfImageAt);
}

std::optional<std::uint32_t> pe_image_size(std::span<const std::uint8_t> header) {
  const auto size = pe_size_of_image(header);
  if (!size || *size < kImageSizeMin || *size > kImageSizeMax) return std::nullopt;
  return size;
}

std::optional<Mapping> module_mapping(std::span<const Mapping> mappings, std::string_view file_name) {
  // The map lists mappings in ascending order: the first match is the lowest.
  auto found = std::find_if(mappings.begin(), mappings.end(), [&](const Mapping& mapping) {
    return mapping.offset == 0 && iequals_ascii(mapping.file_name(), file_name);
  });
  if (found == mappings.end()) return std::nullopt;
  return *found;
}

std::optional<ModuleInfo> module_find(const ProcessHandle& process, std::string_view file_name) {
  auto mappings = process_mappings(process.pid());
  if (!mappings) return std::nullopt;
  auto found = module_mapping(*mappings, file_name);
  if (!found) return std::nullopt;
  ModuleInfo module{found->start, 0, found->path};
  std::array<std::uint8_t, kHeaderPage> header{};
  // The length is capped at the mapping's size so that the read stays inside it. A failed read or
  // a refused header leaves the size 0, and the module is still returned with its base and path.
  std::span<std::uint8_t> page(header.data(), std::min<std::uint64_t>(kHeaderPage, found->size()));
  if (process.read(found->start, page))
    module.size = pe_image_size(page).value_or(0);
  return module;
}

}  // namespace qm::platform

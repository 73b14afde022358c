/*
 * Finds a class's vtable in a copy of a loaded module by following the run-time type information
 * backwards. The decorated name gives the type descriptor, the descriptor's offset gives the
 * locator that refers to it, and the locator's absolute address gives the word just before the
 * vtable. Offsets into the image and absolute addresses both occur, so the base given must be the
 * one the image was loaded at. A step without a match ends the search with nothing.
 */
#include "reader/history/history_row_class.h"

#include <cstring>
#include <string>

#include "reader/core/module_image.h"
#include "reader/memory_scans/needle_search.h"

namespace qm::reader {
namespace {

// The layout of the 64-bit Microsoft C++ type information: the name follows two 8-byte words, and
// the locator holds the descriptor's offset at 12 and its own offset at 20.
constexpr std::uint32_t kLocatorSignature64 = 1;
constexpr std::size_t kDescriptorNameAt = 16;
constexpr std::size_t kLocatorDescriptorAt = 12;
constexpr std::size_t kLocatorSize = 24;

// Only a view of the value's bytes: the value must outlive the search that uses it.
template <typename T>
std::span<const std::uint8_t> bytes_of(const T& value) {
  return {reinterpret_cast<const std::uint8_t*>(&value), sizeof value};
}

// The first position of `needle` in `image` that is a multiple of `align`
// and that `accept` takes.
template <typename Accept>
std::optional<std::size_t> aligned_find(std::span<const std::uint8_t> image, std::span<const std::uint8_t> needle,
                                        std::size_t align, Accept&& accept) {
  // Searching on from `at + 1` keeps a rejected or misaligned hit from hiding a later one.
  // Alignment is that of the offset in the image.
  for (std::size_t at = needle_find(image, 0, needle); at < image.size(); at = needle_find(image, at + 1, needle)) {
    if (at % align == 0 && accept(at)) return at;
  }
  return std::nullopt;
}

// The offset of the first locator of the descriptor at `descriptor_rva`
// whose signature, vtable offset and self offset hold.
std::optional<std::uint32_t> locator_find(std::span<const std::uint8_t> image, std::uint32_t descriptor_rva) {
  auto hit = aligned_find(image, bytes_of(descriptor_rva), 4, [&](std::size_t at) {
    // A hit is the locator's field at 12, so 12 bytes must lie before it and 12 from it onwards;
    // this also keeps the subtraction below from wrapping.
    if (at < kLocatorDescriptorAt || at + (kLocatorSize - kLocatorDescriptorAt) > image.size()) return false;
    const std::size_t locator = at - kLocatorDescriptorAt;
    auto u32 = [&](std::size_t offset) { return value_at<std::uint32_t>(image, locator + offset); };
    // The descriptor's offset can turn up in other data, so the locator must also name itself: a
    // hit at 0x100C means a locator at 0x1000, whose word at 20 must be 0x1000.
    return u32(0) == kLocatorSignature64 && u32(4) == 0 && u32(20) == locator;
  });
  if (!hit) return std::nullopt;
  return static_cast<std::uint32_t>(*hit - kLocatorDescriptorAt);
}

}  // namespace

std::optional<std::uint64_t> rtti_vtable_find_in(std::span<const std::uint8_t> image, std::uint64_t base,
                                                 std::string_view class_name) {
  // The decorated form of a class outside any namespace: "Foo" is searched as ".?AVFoo@@".
  const std::string decorated = ".?AV" + std::string(class_name) + "@@";
  const std::span<const std::uint8_t> name(reinterpret_cast<const std::uint8_t*>(decorated.data()), decorated.size());
  const std::size_t name_at = needle_find(image, 0, name);
  // A name nearer than 16 bytes to the start leaves no room for its descriptor, and the offset
  // below would wrap.
  if (name_at >= image.size() || name_at < kDescriptorNameAt) return std::nullopt;

  const auto descriptor_rva = static_cast<std::uint32_t>(name_at - kDescriptorNameAt);
  const std::optional<std::uint32_t> locator = locator_find(image, descriptor_rva);
  if (!locator) return std::nullopt;

  // The word before the vtable is a full 64-bit address, unlike the 32-bit offsets inside the
  // locator.
  const std::uint64_t locator_address = base + *locator;
  auto hit = aligned_find(image, bytes_of(locator_address), 8, [](std::size_t) { return true; });
  if (!hit) return std::nullopt;
  // The hit is the word that points to the locator; the table itself, whose address the objects
  // carry, starts 8 bytes later.
  return base + *hit + 8;
}

// With client.lo as the base, the result is an address in the game's memory, not a position in the
// local copy.
std::optional<std::uint64_t> history_row_vtable_find(MemoryRead& memory, ImageRange client) {
  const ModuleImage image = ModuleImage::read(memory, client.lo, client.hi - client.lo);
  if (!image.any_read()) return std::nullopt;
  return rtti_vtable_find_in(image.bytes(), client.lo, kHistoryRowClass);
}

}  // namespace qm::reader

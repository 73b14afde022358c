/*
 * Walks from an object to its virtual table, to the locator stored in the slot before it, and on
 * to a type descriptor whose decorated name is then checked and stripped. Each read depends on the
 * address found by the one before. A failed read or an implausible value ends the walk with no
 * name.
 */
#include "reader/symbols/rtti_class_name.h"

#include <algorithm>
#include <string_view>

#include "reader/schema/record_view.h"

namespace qm::reader {
namespace {

constexpr std::uint64_t kAddressMin = 0x10001;
// The complete-object locator: the type descriptor's offset from the image
// base at +0xC, the locator's own offset at +0x14.
constexpr std::uint64_t kLocatorTypeDescriptor = 0xC;
constexpr std::uint64_t kLocatorSelf = 0x14;
constexpr std::uint64_t kTypeDescriptorName = 0x10;
// The longest accepted name takes 4 + 79 + 2 = 85 characters when decorated, so it fits.
constexpr std::size_t kDecoratedNameMax = 96;
constexpr std::size_t kClassNameMin = 3;
constexpr std::size_t kClassNameMax = 79;

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::optional<std::string> undecorated(std::string_view decorated) {
  if (!decorated.starts_with(".?AV") && !decorated.starts_with(".?AU")) return std::nullopt;
  // ".?AVCFoo@@" becomes "CFoo@@" here and "CFoo" after the loop. ".?AVFoo@ns@@" ends as "Foo@ns",
  // whose inner '@' fails the character test.
  std::string_view name = decorated.substr(4);
  while (name.ends_with("@@")) name.remove_suffix(2);
  if (name.size() < kClassNameMin || name.size() > kClassNameMax) return std::nullopt;
  if (!std::all_of(name.begin(), name.end(), is_name_character)) return std::nullopt;
  return std::string(name);
}

}  // namespace

std::optional<std::string> rtti_class_name_read(MemoryRead& memory, std::uint64_t object) {
  auto vtable = memory.read_u64(object);
  if (!vtable || *vtable < kAddressMin) return std::nullopt;
  auto locator = memory.read_u64(*vtable - 8);
  if (!locator || *locator < kAddressMin) return std::nullopt;
  // Both offsets in one read: they lie eight bytes apart.
  std::uint8_t offsets[kLocatorSelf + 4 - kLocatorTypeDescriptor];
  if (!memory.read_into(*locator + kLocatorTypeDescriptor, offsets)) return std::nullopt;
  RecordView view(offsets);
  const std::uint32_t type_descriptor = view.at<std::uint32_t>(0);
  const std::uint32_t self = view.at<std::uint32_t>(kLocatorSelf - kLocatorTypeDescriptor);
  // Keeps the subtraction from wrapping. A locator at 0x140005000 with self 0x5000 gives base
  // 0x140000000.
  if (*locator < self) return std::nullopt;
  const std::uint64_t image_base = *locator - self;
  auto decorated = memory.read_cstr(image_base + type_descriptor + kTypeDescriptorName, kDecoratedNameMax);
  if (!decorated) return std::nullopt;
  return undecorated(*decorated);
}

}  // namespace qm::reader

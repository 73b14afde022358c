/*
 * Follows pointers from a class information's address to its name text and caches the outcome,
 * including a rejected name, under that address. The lock is held for the lookup and again for the
 * insert, but not during the memory reads between them.
 */
#include "reader/entity/entity_class_name.h"

#include <algorithm>
#include <optional>

namespace qm::reader {
namespace {

constexpr std::size_t kNameReadMax = 64;
constexpr std::size_t kNameMin = 3;
constexpr std::size_t kNameMax = 63;

bool is_class_name(std::string_view name) {
  // The size test comes first because front() needs a non-empty string.
  if (name.size() < kNameMin || name.size() > kNameMax || name.front() != 'C') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

SharedClassName EntityClassNames::name(MemoryRead& memory, std::uint64_t class_info) {
  // The outer optional separates "not cached" from a cached null, which is returned without
  // reading again.
  std::optional<SharedClassName> hit = names_.with([&](const auto& names) -> std::optional<SharedClassName> {
    if (auto it = names.find(class_info); it != names.end()) return it->second;
    return std::nullopt;
  });
  if (hit) return *std::move(hit);
  auto record = memory.read_u64(class_info + 0x8);
  if (!record) return nullptr;
  auto text = memory.read_u64(*record);
  if (!text) return nullptr;
  auto name = memory.read_cstr(*text, kNameReadMax);
  if (!name) return nullptr;

  SharedClassName shared = is_class_name(*name) ? std::make_shared<const std::string>(std::move(*name)) : nullptr;
  names_.with([&](auto& names) {
    // Past the cap a name is read each time it is met rather than kept: a
    // game naming new classes without end cannot grow the cache.
    if (memory.count_within(caps::kEntityClasses, names.size() + 1)) names.insert_or_assign(class_info, shared);
  });
  return shared;
}

void EntityClassNames::clear() {
  names_.with([](auto& names) { names.clear(); });  // buckets stay allocated
}

// Compares prefixes with case, so C_Light also covers a class named C_LightEntity. A short new
// prefix can therefore leave out more classes than intended.
bool entity_class_is_static_world(std::string_view class_name) {
  return std::any_of(std::begin(STATIC_WORLD_PREFIXES), std::end(STATIC_WORLD_PREFIXES),
                     [&](std::string_view prefix) { return class_name.starts_with(prefix); });
}

}  // namespace qm::reader

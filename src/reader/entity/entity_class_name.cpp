#include "reader/entity/entity_class_name.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace qm::reader {
namespace {

constexpr std::size_t kNameReadMax = 64;
constexpr std::size_t kNameMin = 3;
constexpr std::size_t kNameMax = 63;

struct ClassNameCache {
  std::mutex lock;
  std::unordered_map<std::uint64_t, SharedClassName> names;  // null: read, not a class name
};

ClassNameCache& cache() {
  static ClassNameCache instance;
  return instance;
}

bool is_class_name(std::string_view name) {
  if (name.size() < kNameMin || name.size() > kNameMax || name.front() != 'C') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

}  // namespace

SharedClassName entity_class_name(MemoryRead& memory, std::uint64_t class_info) {
  ClassNameCache& names = cache();
  {
    std::lock_guard lock(names.lock);
    if (auto it = names.names.find(class_info); it != names.names.end()) return it->second;
  }
  auto record = memory.read_u64(class_info + 0x8);
  if (!record) return nullptr;
  auto text = memory.read_u64(*record);
  if (!text) return nullptr;
  auto name = memory.read_cstr(*text, kNameReadMax);
  if (!name) return nullptr;

  SharedClassName shared = is_class_name(*name) ? std::make_shared<const std::string>(std::move(*name)) : nullptr;
  std::lock_guard lock(names.lock);
  // Past the cap a name is read each time it is met rather than kept: a
  // game naming new classes without end cannot grow the cache.
  if (memory.count_within(caps::kEntityClasses, names.names.size() + 1)) names.names.insert_or_assign(class_info, shared);
  return shared;
}

void entity_class_name_cache_clear() {
  ClassNameCache& names = cache();
  std::lock_guard lock(names.lock);
  names.names.clear();  // buckets stay allocated
}

bool entity_class_is_static_world(std::string_view class_name) {
  return std::any_of(std::begin(STATIC_WORLD_PREFIXES), std::end(STATIC_WORLD_PREFIXES),
                     [&](std::string_view prefix) { return class_name.starts_with(prefix); });
}

}  // namespace qm::reader

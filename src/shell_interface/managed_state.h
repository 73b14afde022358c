#pragma once
// The managed state of the application: one object per type, placed at
// start-up and living until the process ends. Lookups are thread-safe.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace qm::shell {

class ManagedState {
 public:
  // False when an object of this type is already managed (the first stays).
  template <typename T>
  bool manage(std::shared_ptr<T> object) {
    std::lock_guard lock(mutex_);
    return objects_.emplace(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(object))).second;
  }

  template <typename T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(std::type_index(typeid(T)));
    if (it == objects_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace qm::shell

#pragma once
// The application database. Placeholder until the store lands: settings live
// in memory for the run.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "util/result.h"

namespace qm::store {

class AppStore {
 public:
  std::optional<std::string> get(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  Result<void> set(const std::string& key, std::string value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    return {};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> values_;
};

inline std::shared_ptr<AppStore> app_store_open() { return std::make_shared<AppStore>(); }
inline std::optional<std::string> settings_get(AppStore& store, const std::string& key) { return store.get(key); }
inline Result<void> settings_set(AppStore& store, const std::string& key, std::string value) {
  return store.set(key, std::move(value));
}

}  // namespace qm::store

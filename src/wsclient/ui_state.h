#pragma once
// The last document a socket worker published, shared between the worker
// (which replaces it) and the feature's getter command (which copies it).
// Nothing else is done under its lock.
#include <mutex>

#include "util/json.h"
#include "util/json_equal.h"

namespace qm::ws {

class UiState {
 public:
  explicit UiState(Json initial) : value_(std::move(initial)) {}

  Json get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void replace(Json payload) {
    std::lock_guard lock(mutex_);
    value_ = std::move(payload);
  }
  // Replaces the document when `payload` differs from it; true when it did.
  bool replace_if_different(const Json& payload) {
    std::lock_guard lock(mutex_);
    if (json_equal(value_, payload)) return false;
    value_ = payload;
    return true;
  }

 private:
  mutable std::mutex mutex_;
  Json value_;
};

}  // namespace qm::ws

#pragma once
// The last document a socket worker published, shared between the worker
// (which replaces it) and the feature's getter command (which copies it).
// Nothing else is done under its lock.
#include <mutex>
#include <utility>

namespace qm::ws {

template <typename Document>
class UiState {
 public:
  explicit UiState(Document initial) : value_(std::move(initial)) {}

  Document get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void replace(Document document) {
    std::lock_guard lock(mutex_);
    value_ = std::move(document);
  }

 private:
  mutable std::mutex mutex_;
  Document value_;
};

}  // namespace qm::ws

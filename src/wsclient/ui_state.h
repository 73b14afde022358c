#pragma once
// The last document a socket worker published, shared between the worker
// (which replaces it) and the feature's getter command (which copies it).
// Nothing else is done under its lock but the worker's comparison of a new
// document with the one it replaces.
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
  // Whether `document` differed from the one held (by `same`), and so
  // replaced it: compared in place, not copied out first.
  template <typename Same>
  bool replace_if_different(const Document& document, Same same) {
    std::lock_guard lock(mutex_);
    if (same(document, value_)) return false;
    value_ = document;
    return true;
  }

 private:
  mutable std::mutex mutex_;
  Document value_;
};

}  // namespace qm::ws

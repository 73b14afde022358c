#pragma once
// A list that copies share: a copy is a second hold on the same elements,
// and the first change through a holder that is not alone makes that holder
// a copy of its own. The live tick hands each pawn's modifier views from one
// tick's document to the next this way, so a list the game did not change
// costs neither a copy nor a comparison element by element.
//
// Reading never copies: every reading member is const, so a list read
// through a document that others hold is never split by the read. Changes
// go through `edit()` (or the few vector-like members built on it).
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace qm::reader {

template <typename T>
class SharedList {
 public:
  using value_type = T;
  using const_iterator = typename std::vector<T>::const_iterator;
  using iterator = const_iterator;
  using size_type = std::size_t;

  SharedList() = default;
  SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}
  SharedList(std::vector<T> items)
      : items_(items.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(items))) {}
  SharedList& operator=(std::initializer_list<T> items) { return *this = SharedList(items); }

  const std::vector<T>& vector() const { return items_ ? *items_ : none(); }
  operator const std::vector<T>&() const { return vector(); }

  const_iterator begin() const { return vector().begin(); }
  const_iterator end() const { return vector().end(); }
  std::size_t size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return (*items_)[i]; }
  const T& front() const { return items_->front(); }
  const T& back() const { return items_->back(); }

  // The elements to change: this holder's own, copied first when another
  // holds them too.
  std::vector<T>& edit() {
    if (!items_) {
      items_ = std::make_shared<std::vector<T>>();
    } else if (items_.use_count() != 1) {
      items_ = std::make_shared<std::vector<T>>(*items_);
    } else {
      // The last other holder let go on another thread: its reads come
      // before this holder's writes.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *items_;
  }
  // True when no other holder shares the elements (an empty list counts).
  bool alone() const { return !items_ || items_.use_count() == 1; }
  // True when both hold the very same elements.
  bool shares(const SharedList& other) const { return items_ == other.items_; }

  void push_back(T item) { edit().push_back(std::move(item)); }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    return edit().emplace_back(std::forward<Args>(args)...);
  }
  void clear() {
    if (alone() && items_) items_->clear();
    else items_.reset();
  }
  void reserve(std::size_t n) { edit().reserve(n); }

  bool operator==(const SharedList& other) const { return shares(other) || vector() == other.vector(); }

 private:
  static const std::vector<T>& none() {
    static const std::vector<T> none;
    return none;
  }

  std::shared_ptr<std::vector<T>> items_;
};

}  // namespace qm::reader

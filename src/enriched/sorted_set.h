#pragma once
// Small sets kept as sorted vectors: built by pushing, finished once, then
// searched; swapping one for the next tick's keeps both buffers.
#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::enriched {

template <class T>
void sorted_finish(std::vector<T>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

template <class T>
bool sorted_contains(const std::vector<T>& v, const T& x) {
  return std::binary_search(v.begin(), v.end(), x);
}

template <class T>
void sorted_insert(std::vector<T>& v, const T& x) {
  auto it = std::lower_bound(v.begin(), v.end(), x);
  if (it == v.end() || *it != x) {
    v.insert(it, x);
  }
}

// (slot, text) pairs looked up by a view of the text, without a copy.
template <class Text>
bool sorted_contains(const std::vector<std::pair<int, Text>>& v, int slot, std::string_view name) {
  auto less = [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : std::string_view(a.second) < std::string_view(b.second);
  };
  const std::pair<int, std::string_view> key{slot, name};
  auto it = std::lower_bound(v.begin(), v.end(), key, less);
  return it != v.end() && it->first == slot && std::string_view(it->second) == name;
}

}  // namespace qm::enriched

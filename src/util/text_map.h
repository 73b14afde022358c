#pragma once
// Maps keyed by text that are looked up with string_views, without making a
// std::string for every lookup.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <typename V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

}  // namespace qm

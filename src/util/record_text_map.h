#pragma once
// An object whose keys are free, kept in the order its keys came in: the
// form of a reply that is a map the program fills in a meaningful order
// (defaults first, then what the user added), which neither
// std::unordered_map (its own order) nor std::map (sorted) keeps.
//
//   record::TextMap<std::string> texts;
//   texts.put("toggle_overlay", "Ctrl+Shift+O");
//   record::interface_text(texts);  // {"toggle_overlay":"Ctrl+Shift+O"}
//
// Read, a key given twice replaces the earlier value in its place.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/record_codec.h"

namespace qm::record {

template <typename T>
struct TextMap {
  std::vector<std::pair<std::string, T>> entries;

  // The value of `key`, or none.
  const T* find(std::string_view key) const {
    for (const auto& [name, value] : entries)
      if (name == key) return &value;
    return nullptr;
  }
  // Sets `key`, in its place when it is there, else last.
  T& put(std::string_view key, T value) {
    for (auto& [name, existing] : entries)
      if (name == key) return existing = std::move(value);
    return entries.emplace_back(std::string(key), std::move(value)).second;
  }
  bool operator==(const TextMap&) const = default;
};

template <typename T>
class TextMapFrame final : public Frame {
 public:
  explicit TextMapFrame(TextMap<T>& map) : map_(map) {}
  Result<void> key(std::string_view key) override {
    key_.assign(key);
    return Ok();
  }
  Result<Slot> next_value() override { return Slot{&codec_of<T>(), &map_.put(key_, T{})}; }
  Result<void> close() override { return Ok(); }

 private:
  TextMap<T>& map_;
  std::string key_;
};

template <typename T>
class TextMapCodec final : public Codec {
 public:
  std::string_view expected() const override { return "a map"; }
  Result<void> open(void* value, Container container, Decoder& decoder) const override {
    if (container != Container::object) return Err(invalid_type(container, expected()));
    auto& map = *static_cast<TextMap<T>*>(value);
    map.entries.clear();
    decoder.push(std::make_unique<TextMapFrame<T>>(map));
    return Ok();
  }
  void write(TextSink& out, const void* value, Layout layout) const override {
    write_text_keyed<T>(out, static_cast<const TextMap<T>*>(value)->entries, layout);
  }
  Shape shape() const override { return {Shape::Kind::map, {}, &codec_of<T>()}; }
};

template <typename T>
const Codec& codec_for(Tag<TextMap<T>>) {
  static const TextMapCodec<T> codec;
  return codec;
}

}  // namespace qm::record

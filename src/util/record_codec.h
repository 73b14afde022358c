#pragma once
// Strict reading and compact writing of records, driven by one table per
// record type (see record_table.h for how a table is written).
//
// Reading takes either an already parsed value (a command argument) or text
// (a stored setting). Text is read as a stream of parser events, never as a
// tree, so a key given twice is seen, every error carries its line and column,
// integers stay apart from floats, and values under unknown keys are skipped
// without being built. Nothing recurses on the input: nesting lives in an
// explicit stack, capped by ReadLimits.
//
//   auto project = record::read<EditorProject>(record::JsonText{stored});
//   std::string text = record::text(project);
//
// Writing has two layouts, which differ only in how a float is spelled:
// stored text keeps number_text.h's ("1e-5", "1e16"); what goes to the
// interface (a command's reply, an event's payload) keeps the layout the
// interface has always read from the JSON library's writer ("1e-05",
// "1e+16"), so that a reply written by its codec is byte for byte the reply
// a tree gave.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "util/json.h"
#include "util/json_errors.h"
#include "util/json_writer.h"
#include "util/result.h"

namespace qm::record {

// One scalar as the reader meets it.
struct Scalar {
  enum class Kind { null, boolean, integer, unsigned_integer, floating, string };
  Kind kind = Kind::null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double floating = 0;
  // The string's content, or a float as it was written (empty when the value
  // came from a parsed document, where that text is gone).
  std::string_view text;
};

enum class Container { object, array };

// The value as the texts of json_errors.h name it.
Json scalar_json(const Scalar& scalar);
std::string invalid_type(const Scalar& found, std::string_view expected);
std::string invalid_type(Container found, std::string_view expected);

class Codec;

enum class Layout { stored, interface };

// What a codec reads and writes, for the tools that describe the program's
// types to another language (the interface's generated types).
struct Shape {
  enum class Kind { string, boolean, number, integer, json, null, optional, list, map, record, enumeration };
  Kind kind = Kind::json;
  std::string_view name;         // integer: "i64", "u32", ...; record and enumeration: the type's name
  // optional, list and map: the codec of what they hold; enumeration: the
  // EnumCodec that lists its members.
  const Codec* inner = nullptr;
};

// Where the next value of a container goes. A null codec skips the value.
struct Slot {
  const Codec* codec = nullptr;
  void* value = nullptr;
};

// One open object or array while reading.
class Frame {
 public:
  virtual ~Frame() = default;
  virtual Result<void> key(std::string_view key);
  virtual Result<Slot> next_value() = 0;
  virtual Result<void> close() = 0;
};

// Turns the event stream of one document into a value. Codecs push a frame
// when a container opens for them; the decoder pops it when it closes.
struct ReadLimits;

class Decoder {
 public:
  Decoder(const Codec& root, void* value, const ReadLimits& limits);

  Result<void> scalar(const Scalar& scalar);
  Result<void> open(Container container);
  Result<void> key(std::string_view key);
  Result<void> close();

  void push(std::unique_ptr<Frame> frame);
  // The root value has been read whole.
  bool complete() const;

 private:
  Result<Slot> next_slot();

  const Codec& root_;
  void* root_value_;
  bool root_taken_ = false;
  std::vector<std::unique_ptr<Frame>> frames_;
  std::size_t depth_ = 0;
  std::size_t max_depth_;
  bool count_skipped_;
  std::size_t skip_depth_ = 0;  // > 0 while inside a container that is skipped
};

// Reads and writes one C++ type; `value` points at an object of that type.
// Codecs are stateless and live for the whole run.
class Codec {
 public:
  virtual ~Codec() = default;
  // What this codec wants, for "expected ..." texts: "i64", "struct X".
  virtual std::string_view expected() const = 0;
  virtual Result<void> read_scalar(void* value, const Scalar& scalar) const;
  // Must push exactly one frame when it accepts the container.
  virtual Result<void> open(void* value, Container container, Decoder& decoder) const;
  virtual void write(TextSink& out, const void* value, Layout layout) const = 0;
  // An optional that holds nothing (written as null, or left out of a record).
  virtual bool absent(const void* value) const { return false; }
  virtual Shape shape() const = 0;
};

template <typename T>
struct Tag {};

template <typename T>
const Codec& codec_of();

// Codecs of the scalar types.
const Codec& string_codec();
const Codec& bool_codec();
const Codec& f64_codec();
const Codec& f32_codec();
// Any JSON value, kept as a tree (settings blobs that the program passes on).
const Codec& json_codec();
// Null and nothing else (an event that carries no payload).
const Codec& null_codec();

// Integer fields take JSON integers only: 12.0 and 1e3 are refused.
Result<std::int64_t> read_signed(const Scalar& scalar, std::int64_t min, std::int64_t max, std::string_view name);
Result<std::uint64_t> read_unsigned(const Scalar& scalar, std::uint64_t max, std::string_view name);

void write_f64(TextSink& out, double value, Layout layout);
void write_f32(TextSink& out, float value, Layout layout);

template <typename T>
class IntegerCodec final : public Codec {
 public:
  std::string_view expected() const override { return integer_name<T>(); }
  Result<void> read_scalar(void* value, const Scalar& scalar) const override {
    if constexpr (std::is_signed_v<T>) {
      *static_cast<T*>(value) = static_cast<T>(TRY(
          read_signed(scalar, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), expected())));
    } else {
      *static_cast<T*>(value) = static_cast<T>(TRY(read_unsigned(scalar, std::numeric_limits<T>::max(), expected())));
    }
    return Ok();
  }
  void write(TextSink& out, const void* value, Layout) const override {
    append_json_integer(out, *static_cast<const T*>(value));
  }
  Shape shape() const override { return {Shape::Kind::integer, expected(), nullptr}; }
};

// Null reads as nothing; anything else as the inner type.
template <typename T>
class OptionalCodec final : public Codec {
 public:
  std::string_view expected() const override { return codec_of<T>().expected(); }
  Result<void> read_scalar(void* value, const Scalar& scalar) const override {
    auto& slot = *static_cast<std::optional<T>*>(value);
    if (scalar.kind == Scalar::Kind::null) {
      slot.reset();
      return Ok();
    }
    return codec_of<T>().read_scalar(&slot.emplace(), scalar);
  }
  Result<void> open(void* value, Container container, Decoder& decoder) const override {
    return codec_of<T>().open(&static_cast<std::optional<T>*>(value)->emplace(), container, decoder);
  }
  void write(TextSink& out, const void* value, Layout layout) const override {
    const auto& slot = *static_cast<const std::optional<T>*>(value);
    if (slot) codec_of<T>().write(out, &*slot, layout);
    else out.text("null");
  }
  bool absent(const void* value) const override { return !static_cast<const std::optional<T>*>(value)->has_value(); }
  Shape shape() const override { return {Shape::Kind::optional, {}, &codec_of<T>()}; }
};

template <typename T>
class ListFrame final : public Frame {
 public:
  explicit ListFrame(std::vector<T>& list) : list_(list) {}
  Result<Slot> next_value() override { return Slot{&codec_of<T>(), &list_.emplace_back()}; }
  Result<void> close() override { return Ok(); }

 private:
  std::vector<T>& list_;
};

template <typename T>
class ListCodec final : public Codec {
 public:
  std::string_view expected() const override { return "a sequence"; }
  Result<void> open(void* value, Container container, Decoder& decoder) const override {
    if (container != Container::array) return Err(invalid_type(container, expected()));
    auto& list = *static_cast<std::vector<T>*>(value);
    list.clear();
    decoder.push(std::make_unique<ListFrame<T>>(list));
    return Ok();
  }
  void write(TextSink& out, const void* value, Layout layout) const override {
    const Codec& element_codec = codec_of<T>();
    append_json_array(out, *static_cast<const std::vector<T>*>(value),
                      [&](TextSink& o, const T& element) { element_codec.write(o, &element, layout); });
  }
  Shape shape() const override { return {Shape::Kind::list, {}, &codec_of<T>()}; }
};

// A sequence the program only writes (a fixed array, a list shared between
// documents): a list to the interface, never read back.
template <typename Sequence>
class WrittenListCodec final : public Codec {
 public:
  using Element = typename Sequence::value_type;
  std::string_view expected() const override { return "a sequence"; }
  void write(TextSink& out, const void* value, Layout layout) const override {
    const Codec& element_codec = codec_of<Element>();
    append_json_array(out, *static_cast<const Sequence*>(value),
                      [&](TextSink& o, const Element& element) { element_codec.write(o, &element, layout); });
  }
  Shape shape() const override { return {Shape::Kind::list, {}, &codec_of<Element>()}; }
};

// A JSON object read into a map from its keys. A key given twice is not an
// error here: the later value replaces the earlier one whole.
template <typename T>
class MapFrame final : public Frame {
 public:
  explicit MapFrame(std::unordered_map<std::string, T>& map) : map_(map) {}
  Result<void> key(std::string_view key) override {
    key_.assign(key);
    return Ok();
  }
  Result<Slot> next_value() override {
    auto [at, inserted] = map_.try_emplace(std::move(key_));
    if (!inserted) at->second = T{};
    return Slot{&codec_of<T>(), &at->second};
  }
  Result<void> close() override { return Ok(); }

 private:
  std::unordered_map<std::string, T>& map_;
  std::string key_;
};

// A text-keyed map's entries as one object, in the order `entries` gives.
template <typename T, typename Entries>
void write_text_keyed(TextSink& out, const Entries& entries, Layout layout) {
  const Codec& element_codec = codec_of<T>();
  out.chr('{');
  bool first = true;
  for (const auto& [key, element] : entries) {
    if (!first) out.chr(',');
    first = false;
    append_json_string(out, key);
    out.chr(':');
    element_codec.write(out, &element, layout);
  }
  out.chr('}');
}

template <typename T>
class MapCodec final : public Codec {
 public:
  std::string_view expected() const override { return "a map"; }
  Result<void> open(void* value, Container container, Decoder& decoder) const override {
    if (container != Container::object) return Err(invalid_type(container, expected()));
    auto& map = *static_cast<std::unordered_map<std::string, T>*>(value);
    map.clear();
    decoder.push(std::make_unique<MapFrame<T>>(map));
    return Ok();
  }
  // Keys in the map's own order, which is not the document's.
  void write(TextSink& out, const void* value, Layout layout) const override {
    write_text_keyed<T>(out, *static_cast<const std::unordered_map<std::string, T>*>(value), layout);
  }
  Shape shape() const override { return {Shape::Kind::map, {}, &codec_of<T>()}; }
};

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};
template <typename T>
struct is_vector : std::false_type {};
template <typename T>
struct is_vector<std::vector<T>> : std::true_type {};
template <typename T>
struct is_std_array : std::false_type {};
template <typename T, std::size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};
template <typename T>
struct is_text_map : std::false_type {};
template <typename T>
struct is_text_map<std::unordered_map<std::string, T>> : std::true_type {};

// Records and enumerations provide `const Codec& codec_for(record::Tag<T>)`
// beside their type; it is found by argument-dependent lookup.
template <typename T>
const Codec& codec_of() {
  if constexpr (std::is_same_v<T, std::string>) return string_codec();
  else if constexpr (std::is_same_v<T, bool>) return bool_codec();
  else if constexpr (std::is_same_v<T, double>) return f64_codec();
  else if constexpr (std::is_same_v<T, float>) return f32_codec();
  else if constexpr (std::is_same_v<T, Json>) return json_codec();
  else if constexpr (std::is_same_v<T, std::nullptr_t>) return null_codec();
  else if constexpr (std::is_integral_v<T>) {
    static const IntegerCodec<T> codec;
    return codec;
  } else if constexpr (is_optional<T>::value) {
    static const OptionalCodec<typename T::value_type> codec;
    return codec;
  } else if constexpr (is_vector<T>::value) {
    static const ListCodec<typename T::value_type> codec;
    return codec;
  } else if constexpr (is_std_array<T>::value) {
    static const WrittenListCodec<T> codec;
    return codec;
  } else if constexpr (is_text_map<T>::value) {
    static const MapCodec<typename T::mapped_type> codec;
    return codec;
  } else {
    return codec_for(Tag<T>{});
  }
}

struct ReadLimits {
  // Levels of nested objects and arrays, counting the outermost value.
  std::size_t max_depth = 64;
  // Whether containers under keys the record does not know count toward
  // max_depth. A skipped value is never built, so its nesting costs the
  // parser one bit a level and nothing here; documents that carry foreign
  // data of any depth under unknown keys turn this off.
  bool count_skipped = true;
};

// Stored text: errors end in " at line L column C" (1-based lines; the column
// of the last character read), and only whitespace may follow the value.
struct JsonText {
  std::string_view text;
};

Result<void> read_into(const Codec& codec, void* value, const Json& document, ReadLimits limits);
Result<void> read_into(const Codec& codec, void* value, JsonText text, ReadLimits limits);

// Fields left out take the defaults of T's member initialisers.
template <typename T>
Result<T> read(const Json& document, ReadLimits limits = {}) {
  T value{};
  TRY(read_into(codec_of<T>(), &value, document, limits));
  return value;
}

template <typename T>
Result<T> read(JsonText text, ReadLimits limits = {}) {
  T value{};
  TRY(read_into(codec_of<T>(), &value, text, limits));
  return value;
}

// Compact text, keys in table order.
template <typename T>
void write(TextSink& out, const T& value, Layout layout = Layout::stored) {
  codec_of<T>().write(out, &value, layout);
}

template <typename T>
void write(std::string& out, const T& value, Layout layout = Layout::stored) {
  TextSink sink(out);
  codec_of<T>().write(sink, &value, layout);
}

template <typename T>
std::string text(const T& value) {
  std::string out;
  write(out, value);
  return out;
}

// As the interface receives it: a command's reply, an event's payload.
template <typename T>
std::string interface_text(const T& value) {
  std::string out;
  write(out, value, Layout::interface);
  return out;
}

}  // namespace qm::record

/*
 * Reads JSON scalars and free-form JSON trees into C++ values, and writes them back as text. A
 * scalar goes to a codec's read_scalar, which checks its kind before storing it. A container goes
 * to open, which either refuses it or pushes a frame; that frame then hands out the address for
 * each value inside. The codecs keep no state of a document, so one static instance of each serves
 * every reader, while what a read must remember lives in its frame. Integer range checks stand
 * here once, for the integer codecs of all widths.
 */
#include "util/record_codec.h"

#include <unordered_map>

#include <fmt/format.h>

#include "util/json_number.h"
#include "util/number_text.h"
#include "util/record_null_codec.h"

namespace qm::record {

// Serves two ends: the value named in error texts, and the leaf that JsonCodec stores. The string
// is copied, since the scalar only views its text.
Json scalar_json(const Scalar& scalar) {
  switch (scalar.kind) {
    case Scalar::Kind::null: return nullptr;
    case Scalar::Kind::boolean: return scalar.boolean;
    case Scalar::Kind::integer: return scalar.integer;
    case Scalar::Kind::unsigned_integer: return scalar.unsigned_integer;
    case Scalar::Kind::floating: return scalar.floating;
    case Scalar::Kind::string: return std::string(scalar.text);
  }
  return nullptr;
}

std::string invalid_type(const Scalar& found, std::string_view expected) {
  // Qualified because the overloads of this namespace hide the one in qm.
  return qm::invalid_type(scalar_json(found), expected);
}

std::string invalid_type(Container found, std::string_view expected) {
  // Nothing inside the container has been read when it opens, so an empty one stands for it in the
  // error text.
  return qm::invalid_type(found == Container::object ? Json::object() : Json::array(), expected);
}

// The default suits frames of arrays, whose values come without keys; a frame for an object has to
// override it.
Result<void> Frame::key(std::string_view) { return Err("unexpected key in an array"); }

// Refusing is the default here and in open, so a codec overrides only what it accepts. expected()
// is virtual, so the text names the concrete codec's type.
Result<void> Codec::read_scalar(void*, const Scalar& scalar) const { return Err(invalid_type(scalar, expected())); }

Result<void> Codec::open(void*, Container container, Decoder&) const {
  return Err(invalid_type(container, expected()));
}

namespace {

// A float written without fraction or exponent is an integer too large for
// 64 bits, which the parser could only keep as a float.
bool is_integer_text(std::string_view text) {
  // "99999999999999999999" counts as an integer, "12.0" and "1e3" do not. Empty text means the
  // float came from a parsed document; its spelling is unknown, so it is treated as a float.
  return !text.empty() && text.find_first_of(".eE") == std::string_view::npos;
}

std::string out_of_range(const Scalar& scalar, std::string_view name) {
  // The callers send a float here only when its text is an integer's. The digits are quoted as
  // written, because the double has already rounded them.
  if (scalar.kind == Scalar::Kind::floating) return fmt::format("invalid value: integer `{}`, expected {}", scalar.text, name);
  return invalid_value(scalar_json(scalar), name);
}

class StringCodec final : public Codec {
 public:
  std::string_view expected() const override { return "a string"; }
  Result<void> read_scalar(void* value, const Scalar& scalar) const override {
    if (scalar.kind != Scalar::Kind::string) return Err(invalid_type(scalar, expected()));
    static_cast<std::string*>(value)->assign(scalar.text);
    return Ok();
  }
  void write(TextSink& out, const void* value, Layout) const override {
    append_json_string(out, *static_cast<const std::string*>(value));
  }
  Shape shape() const override { return {Shape::Kind::string}; }
};

class BoolCodec final : public Codec {
 public:
  std::string_view expected() const override { return "a boolean"; }
  Result<void> read_scalar(void* value, const Scalar& scalar) const override {
    // Nothing is converted: 0, 1 and the string "true" are refused.
    if (scalar.kind != Scalar::Kind::boolean) return Err(invalid_type(scalar, expected()));
    *static_cast<bool*>(value) = scalar.boolean;
    return Ok();
  }
  void write(TextSink& out, const void* value, Layout) const override { put(out, *static_cast<const bool*>(value)); }
  Shape shape() const override { return {Shape::Kind::boolean}; }
};

// Any JSON number, with or without a fraction.
class F64Codec final : public Codec {
 public:
  std::string_view expected() const override { return "f64"; }
  Result<void> read_scalar(void* value, const Scalar& scalar) const override {
    double& out = *static_cast<double*>(value);
    switch (scalar.kind) {
      // Integers beyond 2^53 may be rounded: 9007199254740993 is held as 9007199254740992.
      case Scalar::Kind::integer: out = static_cast<double>(scalar.integer); return Ok();
      case Scalar::Kind::unsigned_integer: out = static_cast<double>(scalar.unsigned_integer); return Ok();
      case Scalar::Kind::floating: out = scalar.floating; return Ok();
      default: return Err(invalid_type(scalar, expected()));
    }
  }
  void write(TextSink& out, const void* value, Layout layout) const override {
    write_f64(out, *static_cast<const double*>(value), layout);
  }
  Shape shape() const override { return {Shape::Kind::number}; }
};

// Any JSON number, held in single precision (the game's own floats).
class F32Codec final : public Codec {
 public:
  std::string_view expected() const override { return "f32"; }
  Result<void> read_scalar(void* value, const Scalar& scalar) const override {
    float& out = *static_cast<float*>(value);
    switch (scalar.kind) {
      // Single precision rounds much sooner than double: 16777217 becomes 16777216.
      case Scalar::Kind::integer: out = static_cast<float>(scalar.integer); return Ok();
      case Scalar::Kind::unsigned_integer: out = static_cast<float>(scalar.unsigned_integer); return Ok();
      case Scalar::Kind::floating: out = static_cast<float>(scalar.floating); return Ok();
      default: return Err(invalid_type(scalar, expected()));
    }
  }
  void write(TextSink& out, const void* value, Layout layout) const override {
    write_f32(out, *static_cast<const float*>(value), layout);
  }
  Shape shape() const override { return {Shape::Kind::number}; }
};

// A repeated key replaces the earlier value in its place, as the parser's own
// tree does. The ordered object finds a key by walking its members, so a
// wide object gets an index of its own and stays linear to read.
class JsonObjectFrame final : public Frame {
 public:
  JsonObjectFrame(Json& object, const Codec& codec)
      : members_(object.get_ref<Json::object_t&>()), codec_(codec) {}
  Result<void> key(std::string_view key) override {
    // Copied because the value arrives in a later call. Each key must be followed by one
    // next_value, which may move the text out of key_.
    key_.assign(key);
    return Ok();
  }
  // The address holds only until another member is added, since growing the object may move its
  // members. The codec is the JsonCodec itself, so nested containers open frames of their own.
  Result<Slot> next_value() override { return Slot{&codec_, &member()}; }
  Result<void> close() override { return Ok(); }

 private:
  static constexpr std::size_t kIndexFrom = 32;

  Json& member() {
    // An empty index means the object is still narrow and is searched by walking. With 32 members
    // in place the next value builds the index, and from then on every lookup goes through it.
    if (index_.empty() && members_.size() < kIndexFrom) {
      for (auto& [name, value] : members_)
        if (name == key_) return value;
      return members_.emplace_back(std::move(key_), nullptr).second;
    }
    if (index_.empty())
      for (std::size_t i = 0; i < members_.size(); ++i) index_.emplace(members_.begin()[i].first, i);
    // The size is taken before the member is added, so it is the position the new member will get.
    // The index copies the key, which leaves key_ whole for the move into the object below.
    auto [at, inserted] = index_.try_emplace(key_, members_.size());
    if (!inserted) return members_.begin()[at->second].second;
    return members_.emplace_back(std::move(key_), nullptr).second;
  }

  Json::object_t& members_;
  const Codec& codec_;
  std::string key_;
  std::unordered_map<std::string, std::size_t> index_;
};

class JsonArrayFrame final : public Frame {
 public:
  JsonArrayFrame(Json& array, const Codec& codec) : array_(array), codec_(codec) {}
  Result<Slot> next_value() override {
    // A null holds the place so that there is an address to fill; it is good until the next
    // element is added.
    array_.push_back(nullptr);
    return Slot{&codec_, &array_.back()};
  }
  Result<void> close() override { return Ok(); }

 private:
  Json& array_;
  const Codec& codec_;
};

class JsonCodec final : public Codec {
 public:
  std::string_view expected() const override { return "any valid JSON value"; }
  Result<void> read_scalar(void* value, const Scalar& scalar) const override {
    *static_cast<Json*>(value) = scalar_json(scalar);
    return Ok();
  }
  Result<void> open(void* value, Container container, Decoder& decoder) const override {
    Json& json = *static_cast<Json*>(value);
    if (container == Container::object) {
      // Must come before the frame is made: the frame takes a reference to the object inside,
      // which exists only once the value is an object. It also drops what an earlier value under a
      // repeated key left there.
      json = Json::object();
      decoder.push(std::make_unique<JsonObjectFrame>(json, *this));
    } else {
      json = Json::array();
      decoder.push(std::make_unique<JsonArrayFrame>(json, *this));
    }
    return Ok();
  }
  void write(TextSink& out, const void* value, Layout) const override {
    // Layout is ignored: floats inside a tree are spelled the same way in stored text and for the
    // interface.
    append_json_value(out, *static_cast<const Json*>(value));
  }
  Shape shape() const override { return {Shape::Kind::json}; }
};

// Never touches the value it is given, in reading or writing, so the type behind the pointer does
// not matter. The two instances below differ only in the shape they report.
class NullCodec final : public Codec {
 public:
  explicit NullCodec(Shape::Kind shape) : shape_(shape) {}
  std::string_view expected() const override { return "null"; }
  Result<void> read_scalar(void*, const Scalar& scalar) const override {
    if (scalar.kind != Scalar::Kind::null) return Err(invalid_type(scalar, expected()));
    return Ok();
  }
  void write(TextSink& out, const void*, Layout) const override { out.text("null"); }
  Shape shape() const override { return {shape_}; }

 private:
  Shape::Kind shape_;
};

}  // namespace

const Codec& null_codec() {
  // Built on the first call, here and in the functions below, so static initialisers elsewhere may
  // ask for a codec in any order.
  static const NullCodec codec(Shape::Kind::null);
  return codec;
}

// Accepts and writes null alone, as null_codec() does, but describes itself as any JSON value to
// whoever reads its shape.
const Codec& enum_member_value_codec() {
  static const NullCodec codec(Shape::Kind::json);
  return codec;
}

const Codec& string_codec() {
  static const StringCodec codec;
  return codec;
}

const Codec& bool_codec() {
  static const BoolCodec codec;
  return codec;
}

const Codec& f64_codec() {
  static const F64Codec codec;
  return codec;
}

const Codec& f32_codec() {
  static const F32Codec codec;
  return codec;
}

const Codec& json_codec() {
  static const JsonCodec codec;
  return codec;
}

// Both bounds are inclusive, and max must not be negative, since it is also compared as an
// unsigned number. `name` is the type quoted in the error.
Result<std::int64_t> read_signed(const Scalar& scalar, std::int64_t min, std::int64_t max, std::string_view name) {
  switch (scalar.kind) {
    case Scalar::Kind::integer:
      if (scalar.integer < min || scalar.integer > max) return Err(out_of_range(scalar, name));
      return scalar.integer;
    case Scalar::Kind::unsigned_integer:
      // The bound is widened rather than the value narrowed: 2^63 cast to signed would turn
      // negative and slip under max.
      if (scalar.unsigned_integer > static_cast<std::uint64_t>(max)) return Err(out_of_range(scalar, name));
      return static_cast<std::int64_t>(scalar.unsigned_integer);
    case Scalar::Kind::floating:
      // Tells two errors apart: 99999999999999999999 is an integer out of range, while 12.0 falls
      // through and is the wrong type.
      if (is_integer_text(scalar.text)) return Err(out_of_range(scalar, name));
      [[fallthrough]];
    default: return Err(invalid_type(scalar, name));
  }
}

Result<std::uint64_t> read_unsigned(const Scalar& scalar, std::uint64_t max, std::string_view name) {
  switch (scalar.kind) {
    case Scalar::Kind::integer:
      // The sign is tested first, because the cast turns -1 into 18446744073709551615, which a
      // 64-bit max would let through.
      if (scalar.integer < 0 || static_cast<std::uint64_t>(scalar.integer) > max) return Err(out_of_range(scalar, name));
      return static_cast<std::uint64_t>(scalar.integer);
    case Scalar::Kind::unsigned_integer:
      if (scalar.unsigned_integer > max) return Err(out_of_range(scalar, name));
      return scalar.unsigned_integer;
    case Scalar::Kind::floating:
      // Same split as in read_signed: too many digits is a range error, a fraction or exponent a
      // type error.
      if (is_integer_text(scalar.text)) return Err(out_of_range(scalar, name));
      [[fallthrough]];
    default: return Err(invalid_type(scalar, name));
  }
}

void write_f64(TextSink& out, double value, Layout layout) {
  if (layout == Layout::stored) append_stored_float64(out, value);
  else append_json_float64(out, value);
}

// Takes the float without widening it: as a double, 0.1f is 0.10000000149011612, digits the stored
// value never meant.
void write_f32(TextSink& out, float value, Layout layout) {
  if (layout == Layout::stored) append_stored_float32(out, value);
  else append_json_float32(out, value);
}

}  // namespace qm::record

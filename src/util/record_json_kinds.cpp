/*
 * Reads and writes JSON values that are held to one kind, a number or an object, and otherwise
 * kept as Json. Each codec checks the kind at the first event and reports a mismatch with its
 * expected() text; writing hands the stored Json straight to the serializer.
 */
#include "util/record_json_kinds.h"

namespace qm::record {
namespace {

class JsonNumberCodec final : public Codec {
 public:
  std::string_view expected() const override { return "a number"; }
  Result<void> read_scalar(void* value, const Scalar& scalar) const override {
    switch (scalar.kind) {
      case Scalar::Kind::integer:
      case Scalar::Kind::unsigned_integer:
      case Scalar::Kind::floating: static_cast<JsonNumber*>(value)->value = scalar_json(scalar); return Ok();
      default: return Err(invalid_type(scalar, expected()));
    }
  }
  void write(TextSink& out, const void* value, Layout) const override {
    append_json_value(out, static_cast<const JsonNumber*>(value)->value);
  }
  Shape shape() const override { return {Shape::Kind::number}; }
};

class JsonObjectCodec final : public Codec {
 public:
  std::string_view expected() const override { return "a map"; }
  Result<void> open(void* value, Container container, Decoder& decoder) const override {
    if (container != Container::object) return Err(invalid_type(container, expected()));
    // Only the outer container is checked; json_codec() takes over from here, so members may be of
    // any kind.
    return json_codec().open(&static_cast<JsonObject*>(value)->value, container, decoder);
  }
  void write(TextSink& out, const void* value, Layout) const override {
    append_json_value(out, static_cast<const JsonObject*>(value)->value);
  }
  Shape shape() const override { return {Shape::Kind::map, {}, &json_codec()}; }
};

}  // namespace

const Codec& codec_for(Tag<JsonNumber>) {
  // Built on the first call and shared by later ones, so callers may keep the reference.
  static const JsonNumberCodec codec;
  return codec;
}

const Codec& codec_for(Tag<JsonObject>) {
  static const JsonObjectCodec codec;
  return codec;
}

}  // namespace qm::record

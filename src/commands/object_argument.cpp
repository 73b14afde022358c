/*
 * Hands every codec call on to the JSON codec, after turning the untyped pointer to an
 * ObjectArgument into one to its Json member, so the argument's record sees an ordinary codec.
 */
#include "commands/object_argument.h"

namespace qm::commands {
namespace {

// Reads and writes as any JSON value does, into the argument's tree.
class ObjectArgumentCodec final : public record::Codec {
 public:
  std::string_view expected() const override { return json().expected(); }
  Result<void> read_scalar(void* value, const record::Scalar& scalar) const override {
    return json().read_scalar(&tree(value), scalar);
  }
  Result<void> open(void* value, record::Container container, record::Decoder& decoder) const override {
    return json().open(&tree(value), container, decoder);
  }
  void write(TextSink& out, const void* value, record::Layout layout) const override {
    json().write(out, &static_cast<const ObjectArgument*>(value)->value, layout);
  }
  record::Shape shape() const override { return json().shape(); }

 private:
  static const record::Codec& json() { return record::json_codec(); }
  static Json& tree(void* value) { return static_cast<ObjectArgument*>(value)->value; }
};

}  // namespace

// Returns the same static object on every call, so its address can stand for the type.
const record::Codec& codec_for(record::Tag<ObjectArgument>) {
  static const ObjectArgumentCodec codec;
  return codec;
}

// Compares addresses, because shape() and expected() are the JSON codec's own and could not tell
// the two apart.
bool is_object_argument(const record::Codec& codec) { return &codec == &record::codec_of<ObjectArgument>(); }

}  // namespace qm::commands

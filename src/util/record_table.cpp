/*
 * Reads and writes records and enumerations through tables of their members. A codec's open pushes
 * a frame for the object or array form; a record's frame matches keys or positions to fields and
 * hands the decoder slots that point into the record, so values land in place as they are read,
 * and its close checks what is missing. Writing walks the same table, led by the order kept in a
 * Rest if there is one. Frames hold on to the codec and the value, and both must outlive the
 * decoding.
 */
#include "util/record_table.h"

#include <fmt/format.h>

#include "util/record_null_codec.h"
#include "util/record_rest.h"

namespace qm::record {
namespace {

// With no codec in the slot, the decoder passes over the whole value, containers included.
const Slot kSkip{};

// A record that passes its document on keeps each member's place in its
// Rest, and the value of each member its table does not name.
class RecordObjectFrame final : public Frame {
 public:
  RecordObjectFrame(const RecordCodec& codec, void* record)
      : codec_(codec), record_(record), seen_(codec.fields().size(), false), rest_(codec.rest_in(record)) {
    if (rest_) rest_->members.clear();
  }

  Result<void> key(std::string_view key) override {
    const auto& fields = codec_.fields();
    // Reset first, so that the value of an unknown key cannot land in the field before it.
    pending_ = kUnknown;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i].key != key) continue;
      // A repeated table key is an error, while a repeated key that only the Rest keeps replaces
      // its earlier value.
      if (seen_[i]) return Errf("duplicate field `{}`", key);
      seen_[i] = true;
      pending_ = i;
      // Only the index is kept: the value lives in the record, so writing shows what the program
      // has changed since.
      if (rest_) rest_->members.push_back({.field = i});
      return Ok();
    }
    if (rest_) pending_rest_ = kept_member(key);
    return Ok();
  }

  Result<Slot> next_value() override {
    if (pending_ == kUnknown) {
      if (!rest_) return kSkip;
      // The pointer into members holds because the vector grows only at this frame's next key,
      // after the value has been read.
      return Slot{&json_codec(), &rest_->members[pending_rest_].value};
    }
    const Field& field = codec_.fields()[pending_];
    return Slot{&field.codec(), field.member(record_)};
  }

  Result<void> close() override {
    const auto& fields = codec_.fields();
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (fields[i].required && !seen_[i]) return Errf("missing field `{}`", fields[i].key);
    return Ok();
  }

 private:
  // The place of an unknown member: a key given twice replaces the earlier
  // value in its place, as the parser's own tree does.
  std::size_t kept_member(std::string_view key) {
    for (std::size_t i = 0; i < rest_->members.size(); ++i) {
      Rest::Member& member = rest_->members[i];
      if (member.field != Rest::kNotInTable || member.key != key) continue;
      // Cleared before the new value is read: {"x":1,"y":2,"x":3} keeps x first, with 3, then y.
      member.value = nullptr;
      return i;
    }
    rest_->members.push_back({.key = std::string(key)});
    return rest_->members.size() - 1;
  }

  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  const RecordCodec& codec_;
  void* record_;
  std::vector<bool> seen_;
  std::size_t pending_ = kUnknown;
  Rest* rest_;
  std::size_t pending_rest_ = 0;
};

// The array form: values in table order. Surplus values are skipped and
// counted so that the message can give the real length.
class RecordArrayFrame final : public Frame {
 public:
  RecordArrayFrame(const RecordCodec& codec, void* record) : codec_(codec), record_(record) {}

  Result<Slot> next_value() override {
    const auto& fields = codec_.fields();
    if (next_ >= fields.size()) {
      ++surplus_;
      return kSkip;
    }
    const Field& field = fields[next_++];
    return Slot{&field.codec(), field.member(record_)};
  }

  Result<void> close() override {
    std::size_t length = next_ + surplus_;
    // Trailing optional fields may be left out. With two fields and three values, next_ is 2 and
    // surplus_ is 1, so the message says length 3.
    if (surplus_ > 0 || next_ < codec_.min_length())
      return Errf("invalid length {}, expected {}", length, codec_.array_form());
    return Ok();
  }

 private:
  const RecordCodec& codec_;
  void* record_;
  std::size_t next_ = 0;
  std::size_t surplus_ = 0;
};

// Reads a member written as an object with one key, such as {"name":null}: the key picks the
// member at once and its value must be null. An empty object or a second key is refused as a wrong
// type.
class EnumObjectFrame final : public Frame {
 public:
  EnumObjectFrame(const EnumCodec& codec, void* value) : codec_(codec), value_(value) {}

  Result<void> key(std::string_view key) override {
    if (keys_++ > 0) return Err(invalid_type(Container::object, codec_.expected()));
    return codec_.set_member(value_, key);
  }
  Result<Slot> next_value() override {
    return Slot{&enum_member_value_codec(), nullptr};
  }
  Result<void> close() override {
    if (keys_ == 0) return Err(invalid_type(Container::object, codec_.expected()));
    return Ok();
  }

 private:
  const EnumCodec& codec_;
  void* value_;
  std::size_t keys_ = 0;
};

}  // namespace

RecordCodec::RecordCodec(std::string_view name, std::vector<Field> fields, RecordOptions options)
    : name_(name),
      fields_(std::move(fields)),
      options_(options),
      expected_(fmt::format("struct {}", name)),
      array_form_(fmt::format("struct {} with {} elements", name, fields_.size())) {
  // The last required field sets the shortest array: required, optional, required, optional gives
  // 3, since positions before it cannot be left out.
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (fields_[i].required) min_length_ = i + 1;
  // Each key is escaped once here, colon included, so write_field copies it as it stands.
  for (const Field& field : fields_) {
    std::string& text = key_texts_.emplace_back();
    append_json_string(text, field.key);
    text += ':';
  }
}

Result<void> RecordCodec::open(void* value, Container container, Decoder& decoder) const {
  if (container == Container::object) {
    decoder.push(std::make_unique<RecordObjectFrame>(*this, value));
    return Ok();
  }
  // An array carries no keys, so a record that passes its document on refuses this form.
  if (!options_.positional) return Err(invalid_type(container, expected()));
  decoder.push(std::make_unique<RecordArrayFrame>(*this, value));
  return Ok();
}

void RecordCodec::write_field(TextSink& out, const void* value, Layout layout, std::size_t i, bool came,
                              bool& first) const {
  const Field& field = fields_[i];
  const void* member = field.member_of(value);
  const Codec& codec = field.codec();
  // A member the document held skips both omission rules and is written even if null.
  if (!came) {
    if (omits_absent(field) && codec.absent(member)) return;
    if (field.left_out && field.left_out(value)) return;
  }
  if (!first) out.chr(',');
  first = false;
  out.text(key_texts_[i]);
  codec.write(out, member, layout);
}

void RecordCodec::write(TextSink& out, const void* value, Layout layout) const {
  out.chr('{');
  bool first = true;
  const Rest* rest = options_.rest_of ? options_.rest_of(value) : nullptr;
  // Say the table is a, b and the document was {"x":1,"a":2}: x and a are written in that order,
  // then b if its omission rules let it through.
  if (rest && !rest->members.empty()) {
    // The document as it came, then what the program set since.
    std::vector<bool> written(fields_.size(), false);
    for (const Rest::Member& member : rest->members) {
      if (member.field != Rest::kNotInTable) {
        write_field(out, value, layout, member.field, true, first);
        written[member.field] = true;
        continue;
      }
      if (!first) out.chr(',');
      first = false;
      append_json_string(out, member.key);
      out.chr(':');
      append_json_value(out, member.value);
    }
    for (std::size_t i = 0; i < fields_.size(); ++i)
      if (!written[i]) write_field(out, value, layout, i, false, first);
  } else {
    for (std::size_t i = 0; i < fields_.size(); ++i) write_field(out, value, layout, i, false, first);
  }
  out.chr('}');
}

EnumCodec::EnumCodec(std::string_view name, std::vector<std::string_view> members)
    : name_(name), members_(std::move(members)), expected_(fmt::format("enum {}", name)) {}

Result<void> EnumCodec::set_member(void* value, std::string_view name) const {
  for (std::size_t i = 0; i < members_.size(); ++i) {
    if (members_[i] != name) continue;
    // The index is the position in members_, and write looks the name up by the same index.
    set_index(value, i);
    return Ok();
  }
  std::string list;
  for (std::string_view member : members_) list += fmt::format("{}`{}`", list.empty() ? "" : ", ", member);
  return Errf("unknown variant `{}`, expected one of {}", name, list);
}

Result<void> EnumCodec::read_scalar(void* value, const Scalar& scalar) const {
  if (scalar.kind != Scalar::Kind::string) return Err(invalid_type(scalar, expected()));
  return set_member(value, scalar.text);
}

Result<void> EnumCodec::open(void* value, Container container, Decoder& decoder) const {
  if (container != Container::object) return Err(invalid_type(container, expected()));
  decoder.push(std::make_unique<EnumObjectFrame>(*this, value));
  return Ok();
}

void EnumCodec::write(TextSink& out, const void* value, Layout) const {
  append_json_string(out, members_[index_of(value)]);
}

}  // namespace qm::record

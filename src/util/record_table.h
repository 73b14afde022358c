#pragma once
// The field table of one record, and of one enumeration. A record type gets
// its table by declaring a codec_for beside the type:
//
//   // header
//   struct EditorSegment { double start = 0; double end = 0; };
//   const record::Codec& codec_for(record::Tag<EditorSegment>);
//
//   // source
//   const record::Codec& codec_for(record::Tag<EditorSegment>) {
//     static const record::RecordCodec codec("EditorSegment", {
//         record::required<&EditorSegment::start>("start"),
//         record::required<&EditorSegment::end>("end"),
//     });
//     return codec;
//   }
//
// The table's order is the key order of the written text and the element
// order of the array form. Defaults are the member initialisers; std::optional
// members accept null (and are written as null or left out, as the record's
// options say, unless their field says otherwise), std::vector members are lists of their element type,
// std::unordered_map<std::string, T> members are objects whose keys are free
// (a key given twice replaces the earlier value), and members of another
// record or enumeration type use that type's table.
//
// Reading rules: unknown keys are skipped whatever their value; a key given
// twice, a missing required key, a value of another JSON type, an integer out
// of range and null where the member is not optional are errors; an array of
// the values in table order stands for the object where `positional` allows
// it (trailing defaulted values may be missing).
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/record_codec.h"

namespace qm::record {

struct Rest;

// How an optional member that holds nothing is written.
enum class Absent { omit, null };

struct Field {
  std::string_view key;
  bool required = false;
  const Codec& (*codec)() = nullptr;
  void* (*member)(void* record) = nullptr;
  const void* (*member_of)(const void* record) = nullptr;
  std::optional<Absent> absent;  // the record's choice when not set
  // Set for a member that is left out of the text when it holds nothing
  // (an empty list); the interface then reads the key as optional.
  bool (*left_out)(const void* record) = nullptr;
};

template <typename T>
struct member_pointer;
template <typename C, typename M>
struct member_pointer<M C::*> {
  using record = C;
  using type = M;
};

// `Holder` is the record whose table lists the field: the member's own
// class, or a record derived from it.
template <auto Member, typename Holder = typename member_pointer<decltype(Member)>::record>
Field make_field(std::string_view key, bool required, std::optional<Absent> absent) {
  using Record = typename member_pointer<decltype(Member)>::record;
  using Type = typename member_pointer<decltype(Member)>::type;
  static_assert(std::is_base_of_v<Record, Holder>, "the member belongs to the record or to a base of it");
  return Field{
      key,
      required,
      &codec_of<Type>,
      [](void* record) -> void* { return &(static_cast<Record&>(*static_cast<Holder*>(record)).*Member); },
      [](const void* record) -> const void* {
        return &(static_cast<const Record&>(*static_cast<const Holder*>(record)).*Member);
      },
      absent,
  };
}

// The key must be present.
template <auto Member>
Field required(std::string_view key, std::optional<Absent> absent = std::nullopt) {
  return make_field<Member>(key, true, absent);
}

// The key may be missing; the member then keeps its initial value.
template <auto Member>
Field defaulted(std::string_view key, std::optional<Absent> absent = std::nullopt) {
  return make_field<Member>(key, false, absent);
}

// A required member of a base class in the table of the record `Holder`
// derived from it, so that a derived record lists the base's fields beside
// its own.
template <typename Holder, auto Member>
Field inherited(std::string_view key, std::optional<Absent> absent = std::nullopt) {
  return make_field<Member, Holder>(key, true, absent);
}

struct RecordOptions {
  using Absent = record::Absent;
  // The record may also be given as an array of its values.
  bool positional = true;
  // How an optional member that holds nothing is written.
  Absent absent = Absent::omit;
  // The record's `Rest`, for a record that passes on a document of someone
  // else's: set by passing_through (record_rest.h).
  Rest* (*rest)(void* record) = nullptr;
  const Rest* (*rest_of)(const void* record) = nullptr;
};

class RecordCodec final : public Codec {
 public:
  // `name` as the messages show it: "missing field `x`" aside, a record is
  // "struct {name}" and its array form "struct {name} with N elements".
  RecordCodec(std::string_view name, std::vector<Field> fields, RecordOptions options = {});

  std::string_view expected() const override { return expected_; }
  Result<void> open(void* value, Container container, Decoder& decoder) const override;
  void write(TextSink& out, const void* value, Layout layout) const override;
  Shape shape() const override { return {Shape::Kind::record, name_, nullptr}; }

  std::string_view name() const { return name_; }
  const std::vector<Field>& fields() const { return fields_; }
  // Whether the field's member is left out of the text when it holds nothing.
  bool omits_absent(const Field& field) const { return field.absent.value_or(options_.absent) == Absent::omit; }
  // Whether the record keeps the members its table does not name and their
  // order (record_rest.h).
  bool passes_through() const { return options_.rest != nullptr; }
  Rest* rest_in(void* record) const { return options_.rest ? options_.rest(record) : nullptr; }
  std::string_view array_form() const { return array_form_; }
  // The fewest values the array form may hold: up to the last required key.
  std::size_t min_length() const { return min_length_; }

 private:
  std::string name_;
  std::vector<Field> fields_;
  RecordOptions options_;
  std::string expected_;
  std::string array_form_;
  std::size_t min_length_ = 0;
  // Each field's key as written, quoted and followed by its colon.
  std::vector<std::string> key_texts_;

  // Writes field `i` after `first` says whether a member came before it;
  // `came` writes it even when it holds nothing, as the document had it.
  void write_field(TextSink& out, const void* value, Layout layout, std::size_t i, bool came, bool& first) const;
};

// An enumeration written as one of its member strings, matched exactly; an
// object whose only key is a member and whose value is null reads as that
// member too.
class EnumCodec : public Codec {
 public:
  EnumCodec(std::string_view name, std::vector<std::string_view> members);

  std::string_view expected() const override { return expected_; }
  Result<void> read_scalar(void* value, const Scalar& scalar) const override;
  Result<void> open(void* value, Container container, Decoder& decoder) const override;
  void write(TextSink& out, const void* value, Layout layout) const override;
  Shape shape() const override { return {Shape::Kind::enumeration, name_, this}; }

  // Stores the member spelled `name`, or says that there is none.
  Result<void> set_member(void* value, std::string_view name) const;
  const std::vector<std::string_view>& members() const { return members_; }

 protected:
  virtual void set_index(void* value, std::size_t index) const = 0;
  virtual std::size_t index_of(const void* value) const = 0;

 private:
  std::string name_;
  std::vector<std::string_view> members_;
  std::string expected_;
};

template <typename E>
class EnumTable final : public EnumCodec {
 public:
  EnumTable(std::string_view name, std::vector<std::pair<std::string_view, E>> members)
      : EnumCodec(name, names_of(members)), values_(values_of(members)) {}

 protected:
  void set_index(void* value, std::size_t index) const override { *static_cast<E*>(value) = values_[index]; }
  std::size_t index_of(const void* value) const override {
    for (std::size_t i = 0; i < values_.size(); ++i)
      if (values_[i] == *static_cast<const E*>(value)) return i;
    return 0;
  }

 private:
  static std::vector<std::string_view> names_of(const std::vector<std::pair<std::string_view, E>>& members) {
    std::vector<std::string_view> names;
    for (const auto& member : members) names.push_back(member.first);
    return names;
  }
  static std::vector<E> values_of(const std::vector<std::pair<std::string_view, E>>& members) {
    std::vector<E> values;
    for (const auto& member : members) values.push_back(member.second);
    return values;
  }

  std::vector<E> values_;
};

// A field table fixed at compile time, for a record that is only written and
// written often (the live state document goes out on every tick). Each writer
// walks the columns with the record and lays out each value its own way; no
// codec object, nothing virtual and nothing built at run time stands between
// the record and the text, and a key's text is a constant:
//
//   using WalkerColumns = record::Columns<
//       record::Column<"team", &LiveWalker::team>,
//       record::Column<"lane", &LiveWalker::lane>>;
//
//   WalkerColumns::each([&](auto index, auto column) {
//     using C = decltype(column);
//     out += index == 0 ? C::opening : C::following;  // {"team": then ,"lane":
//     write(out, C::of(walker));
//   });
//
// The same table gives the record its codec, so its interface type is
// generated like any other record's:
//
//   static const record::RecordCodec codec("LiveWalker", WalkerColumns::fields(), options);

// A key as a template argument.
template <std::size_t N>
struct KeyName {
  char text[N]{};
  consteval KeyName(const char (&name)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
  }
};

// Whether a column is written when its member is an empty container.
enum class Presence { always, unless_empty };

template <KeyName Key, auto Member, Presence When = Presence::always>
struct Column {
  using record = typename member_pointer<decltype(Member)>::record;
  using type = typename member_pointer<decltype(Member)>::type;
  static constexpr Presence presence = When;
  static constexpr const char* name = Key.text;  // ends in NUL
  static constexpr std::string_view key{Key.text, sizeof(Key.text) - 1};

 private:
  static constexpr std::array<char, key.size() + 4> quoted(char before) {
    std::array<char, key.size() + 4> text{};
    text[0] = before;
    text[1] = '"';
    for (std::size_t i = 0; i < key.size(); ++i) text[2 + i] = key[i];
    text[key.size() + 2] = '"';
    text[key.size() + 3] = ':';
    return text;
  }
  static constexpr auto opening_text = quoted('{');
  static constexpr auto following_text = quoted(',');

 public:
  // The key as the first member writes it, `{"key":`, and as a later one, `,"key":`.
  static constexpr std::string_view opening{opening_text.data(), opening_text.size()};
  static constexpr std::string_view following{following_text.data(), following_text.size()};

  static const type& of(const record& value) { return value.*Member; }
  // False only for an unless_empty column whose container is empty.
  static bool written(const record& value) {
    if constexpr (When == Presence::unless_empty) return !(value.*Member).empty();
    else return true;
  }

  // The column as a row of a RecordCodec's table.
  static Field field() {
    Field row = make_field<Member>(key, When == Presence::always, std::nullopt);
    if constexpr (When == Presence::unless_empty)
      row.left_out = [](const void* value) { return !written(*static_cast<const record*>(value)); };
    return row;
  }
};

template <typename... Cs>
struct Columns {
  static_assert(sizeof...(Cs) > 0, "a record has at least one column");
  // The first column opens the object, so it cannot be left out.
  static_assert(std::tuple_element_t<0, std::tuple<Cs...>>::presence == Presence::always,
                "the first column is always written");

  // Calls visit(std::integral_constant<std::size_t, I>{}, Column{}) for
  // each column, in table order.
  template <typename Visit>
  static constexpr void each(Visit&& visit) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (visit(std::integral_constant<std::size_t, I>{}, Cs{}), ...);
    }(std::index_sequence_for<Cs...>{});
  }

  // The same table for the codec machinery: what the interface's types are
  // generated from, and a second writer to hold the fast one to.
  static std::vector<Field> fields() { return {Cs::field()...}; }
};

}  // namespace qm::record

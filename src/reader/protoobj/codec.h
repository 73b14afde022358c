#pragma once
// The table-driven codec of the game's messages. Each message is a plain
// record and a table of its fields; one generic loop decodes and encodes every
// message through its table. A table row knows its number, name, wire type,
// value kind and packing, and carries the three operations instantiated for
// its record member, so the loop never needs to know a record's layout.
//
// Rules the tables encode: every singular field has explicit presence (a
// present zero survives), fields are written in table order, repeated
// scalars in their declared packing, varints shortest. A message whose
// record keeps unknown fields gets them back byte for byte, each in its
// place among the known ones, so a copy written by a newer schema survives
// a decode and re-encode unchanged; one that keeps none drops them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "reader/protoobj/box.h"
#include "reader/protoobj/wire.h"

namespace qm::reader {

using Bytes = std::vector<std::uint8_t>;

// A bytes field that points into the decoded input instead of copying it, for
// large payloads read once; the record must not outlive the input.
struct BytesView {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  bool operator==(const BytesView& other) const {
    return size == other.size && (size == 0 || std::memcmp(data, other.data, size) == 0);
  }
};

// The schema's value types. Int32 and Enum are stored and encoded alike (a
// signed 32-bit number, sign-extended on the wire); the table keeps which one
// the schema says.
enum class ValueKind : std::uint8_t { UInt32, Int32, Enum, UInt64, Bool, Float, String, Bytes, Message };

enum class Packing : std::uint8_t { None, Packed, Expanded };

struct MessageCodec;
struct FieldCodec;

// A field the message has no row for, as it came: its key and value bytes
// (a group from its start key to its end key), and the highest number of the
// known fields read before it in the same message (0 when none was): the
// encoder writes it again right after that field.
struct UnknownField {
  std::uint32_t number = 0;
  std::uint32_t after = 0;
  Bytes wire;
  bool operator==(const UnknownField&) const = default;
};
using UnknownFields = std::vector<UnknownField>;

// Where a record keeps its unknown fields: `unknown_fields_of<T>` for a
// record with the member `unknown_fields`.
using UnknownAccess = UnknownFields& (*)(void* record);
template <typename T>
UnknownFields& unknown_fields_of(void* record) {
  return static_cast<T*>(record)->unknown_fields;
}

// Lengths of the nested runs of one record, in the order the encoder meets
// them, so every length is computed once although it is written before its
// body.
using SizeCache = std::vector<std::size_t>;
struct SizeCursor {
  const std::size_t* next;
};

using DecodeFn = bool (*)(const FieldCodec&, void* record, DecodeCtx&, WireType, std::uint32_t budget);
using SizeFn = std::size_t (*)(const FieldCodec&, const void* record, SizeCache&);
using EncodeFn = std::uint8_t* (*)(const FieldCodec&, const void* record, std::uint8_t* out, SizeCursor&);

struct FieldKey {
  std::uint8_t len = 0;
  std::uint8_t bytes[5] = {};
};

struct FieldCodec {
  std::uint32_t number;
  std::string_view name;
  // The wire type the schema gives; for a repeated scalar, that of one
  // element (a packed LEN run is accepted as well).
  WireType wire;
  ValueKind kind;
  bool repeated;
  bool packed;
  const MessageCodec& (*nested)();  // message fields only
  FieldKey key;                     // the key the encoder writes
  DecodeFn decode;
  SizeFn size;
  EncodeFn encode;
  // The wire type of an older form of the field under the same number
  // (`has_older_wire`): an occurrence in that form is kept as an unknown
  // field instead of failing the decode.
  bool has_older_wire = false;
  WireType older_wire = WireType::Varint;
};

struct MessageCodec {
  std::string_view full_name;     // "CMsgMatchMetaDataContents.MatchInfo"
  std::string_view context_name;  // "MatchInfo", the name decode errors carry
  std::span<const FieldCodec> fields;
  // Row position plus one by field number, 0 for numbers the message does
  // not know: the decoder looks up every key it reads.
  std::span<const std::uint8_t> slots;
  // Null for a message read once and never written back: its unknown
  // fields are skipped.
  UnknownAccess unknown = nullptr;

  const FieldCodec* find(std::uint32_t number) const {
    if (number >= slots.size() || slots[number] == 0) return nullptr;
    return &fields[slots[number] - 1];
  }
};

// The slot array of a table, built at compile time: `slots_of<rows>`.
template <std::size_t M>
constexpr std::uint32_t max_field_number(const FieldCodec (&rows)[M]) {
  std::uint32_t top = 0;
  for (const FieldCodec& row : rows) top = row.number > top ? row.number : top;
  return top;
}

template <std::size_t N, std::size_t M>
constexpr std::array<std::uint8_t, N> field_slots(const FieldCodec (&rows)[M]) {
  static_assert(M < 255, "a slot is one byte");
  std::array<std::uint8_t, N> slots{};
  for (std::size_t i = 0; i < M; ++i) {
    if (i > 0 && rows[i].number <= rows[i - 1].number) throw "rows must stand in ascending field number";
    slots[rows[i].number] = static_cast<std::uint8_t>(i + 1);
  }
  return slots;
}

template <const auto& Rows>
inline constexpr auto slots_of = field_slots<max_field_number(Rows) + 1>(Rows);

// Every record type has one codec, found by argument-dependent lookup:
// `const MessageCodec& message_codec(CodecTag<T>)` next to the record.
template <typename T>
struct CodecTag {};

template <typename T>
const MessageCodec& codec_for() {
  return message_codec(CodecTag<T>{});
}

// Decodes fields into `record` until the position reaches `limit`.
bool decode_fields(const MessageCodec& codec, void* record, DecodeCtx& ctx, const std::uint8_t* limit,
                   std::uint32_t budget);
// A nested message's LEN run: budget check, length, fields, end check.
bool decode_nested(const MessageCodec& codec, void* record, DecodeCtx& ctx, std::uint32_t budget);
std::size_t size_fields(const MessageCodec& codec, const void* record, SizeCache& cache);
std::uint8_t* write_fields(const MessageCodec& codec, const void* record, std::uint8_t* out, SizeCursor& cursor);

// Decodes `bytes` as one message whose fields see `budget`; nothing of a
// partly decoded record escapes a failure.
template <typename T>
std::expected<T, ProtoDecodeError> decode_message(std::span<const std::uint8_t> bytes,
                                                  std::uint32_t budget = kDecodeBudget) {
  T record{};
  ProtoDecodeError error;
  DecodeCtx ctx{bytes.data(), bytes.data() + bytes.size(), &error};
  if (!decode_fields(codec_for<T>(), &record, ctx, ctx.end, budget)) return std::unexpected(std::move(error));
  return record;
}

// The exact byte count of a record's fields (no key or length of its own).
template <typename T>
std::size_t encoded_len(const T& record) {
  SizeCache cache;
  return size_fields(codec_for<T>(), &record, cache);
}

// Appends a record's fields to `out`.
template <typename T>
void encode_message(const T& record, std::vector<std::uint8_t>& out) {
  const MessageCodec& codec = codec_for<T>();
  SizeCache cache;
  const std::size_t length = size_fields(codec, &record, cache);
  const std::size_t start = out.size();
  out.resize(start + length);
  SizeCursor cursor{cache.data()};
  write_fields(codec, &record, out.data() + start, cursor);
}

// ---------------------------------------------------------------------------
// Building table rows: `field<&Record::member>(number, "name")` picks the
// operations from the member's type.

namespace codec_detail {

constexpr FieldKey make_key(std::uint32_t number, WireType wire) {
  FieldKey key;
  const std::uint64_t value = (static_cast<std::uint64_t>(number) << 3) | static_cast<std::uint64_t>(wire);
  key.len = static_cast<std::uint8_t>(put_varint(key.bytes, value) - key.bytes);
  return key;
}

inline std::uint8_t* put_key(std::uint8_t* out, const FieldKey& key) {
  for (std::uint8_t i = 0; i < key.len; ++i) *out++ = key.bytes[i];
  return out;
}

// One scalar value on the wire, by storage type.
template <typename T>
struct Scalar;

template <>
struct Scalar<std::uint32_t> {
  static constexpr WireType wire = WireType::Varint;
  static constexpr ValueKind kind = ValueKind::UInt32;
  static std::uint32_t narrow(std::uint64_t raw) { return static_cast<std::uint32_t>(raw); }
  static bool read(DecodeCtx& ctx, std::uint32_t& value) {
    std::uint64_t raw;
    if (!read_varint(ctx, raw)) return false;
    value = narrow(raw);
    return true;
  }
  static std::size_t size(std::uint32_t value) { return varint_len32(value); }
  static std::uint8_t* write(std::uint8_t* out, std::uint32_t value) { return put_varint32(out, value); }
};

template <>
struct Scalar<std::int32_t> {
  static constexpr WireType wire = WireType::Varint;
  static constexpr ValueKind kind = ValueKind::Int32;
  static std::int32_t narrow(std::uint64_t raw) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(raw)); }
  static bool read(DecodeCtx& ctx, std::int32_t& value) {
    std::uint64_t raw;
    if (!read_varint(ctx, raw)) return false;
    value = narrow(raw);
    return true;
  }
  static std::uint64_t widen(std::int32_t value) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(value)); }
  static std::size_t size(std::int32_t value) { return value < 0 ? 10 : varint_len32(static_cast<std::uint32_t>(value)); }
  static std::uint8_t* write(std::uint8_t* out, std::int32_t value) {
    return value >= 0 ? put_varint32(out, static_cast<std::uint32_t>(value)) : put_varint(out, widen(value));
  }
};

template <>
struct Scalar<std::uint64_t> {
  static constexpr WireType wire = WireType::Varint;
  static constexpr ValueKind kind = ValueKind::UInt64;
  static std::uint64_t narrow(std::uint64_t raw) { return raw; }
  static bool read(DecodeCtx& ctx, std::uint64_t& value) { return read_varint(ctx, value); }
  static std::size_t size(std::uint64_t value) { return varint_len(value); }
  static std::uint8_t* write(std::uint8_t* out, std::uint64_t value) { return put_varint(out, value); }
};

template <>
struct Scalar<bool> {
  static constexpr WireType wire = WireType::Varint;
  static constexpr ValueKind kind = ValueKind::Bool;
  static bool narrow(std::uint64_t raw) { return raw != 0; }
  static bool read(DecodeCtx& ctx, bool& value) {
    std::uint64_t raw;
    if (!read_varint(ctx, raw)) return false;
    value = raw != 0;
    return true;
  }
  static std::size_t size(bool) { return 1; }
  static std::uint8_t* write(std::uint8_t* out, bool value) {
    *out++ = value ? 1 : 0;
    return out;
  }
};

// Floats travel as their bits: NaN payloads and negative zero survive.
template <>
struct Scalar<float> {
  static constexpr WireType wire = WireType::ThirtyTwoBit;
  static constexpr ValueKind kind = ValueKind::Float;
  static bool read(DecodeCtx& ctx, float& value) {
    if (ctx.remaining() < 4) return ctx.fail("buffer underflow");
    std::memcpy(&value, ctx.pos, 4);
    ctx.pos += 4;
    return true;
  }
  static std::size_t size(float) { return 4; }
  static std::uint8_t* write(std::uint8_t* out, float value) {
    std::memcpy(out, &value, 4);
    return out + 4;
  }
};

template <>
struct Scalar<std::string> {
  static constexpr WireType wire = WireType::LengthDelimited;
  static constexpr ValueKind kind = ValueKind::String;
  static bool read(DecodeCtx& ctx, std::string& value) {
    std::size_t length;
    if (!read_length(ctx, length)) return false;
    if (!utf8_valid(ctx.pos, length)) return ctx.fail("invalid string value: data is not UTF-8 encoded");
    value.assign(reinterpret_cast<const char*>(ctx.pos), length);
    ctx.pos += length;
    return true;
  }
  static std::size_t size(const std::string& value) { return varint_len(value.size()) + value.size(); }
  static std::uint8_t* write(std::uint8_t* out, const std::string& value) {
    out = put_varint(out, value.size());
    std::memcpy(out, value.data(), value.size());
    return out + value.size();
  }
};

template <>
struct Scalar<Bytes> {
  static constexpr WireType wire = WireType::LengthDelimited;
  static constexpr ValueKind kind = ValueKind::Bytes;
  static bool read(DecodeCtx& ctx, Bytes& value) {
    std::size_t length;
    if (!read_length(ctx, length)) return false;
    value.assign(ctx.pos, ctx.pos + length);
    ctx.pos += length;
    return true;
  }
  static std::size_t size(const Bytes& value) { return varint_len(value.size()) + value.size(); }
  static std::uint8_t* write(std::uint8_t* out, const Bytes& value) {
    out = put_varint(out, value.size());
    if (!value.empty()) std::memcpy(out, value.data(), value.size());
    return out + value.size();
  }
};

template <>
struct Scalar<BytesView> {
  static constexpr WireType wire = WireType::LengthDelimited;
  static constexpr ValueKind kind = ValueKind::Bytes;
  static bool read(DecodeCtx& ctx, BytesView& value) {
    std::size_t length;
    if (!read_length(ctx, length)) return false;
    value = {ctx.pos, length};
    ctx.pos += length;
    return true;
  }
  static std::size_t size(const BytesView& value) { return varint_len(value.size) + value.size; }
  static std::uint8_t* write(std::uint8_t* out, const BytesView& value) {
    out = put_varint(out, value.size);
    if (value.size > 0) std::memcpy(out, value.data, value.size);
    return out + value.size;
  }
};

template <typename T, typename = void>
struct IsScalar : std::false_type {};
template <typename T>
struct IsScalar<T, std::void_t<decltype(Scalar<T>::wire)>> : std::true_type {};

template <auto Member>
struct MemberOf;
template <typename R, typename T, T R::*M>
struct MemberOf<M> {
  using Record = R;
  using Type = T;
  static T& of(void* record) { return static_cast<R*>(record)->*M; }
  static const T& of(const void* record) { return static_cast<const R*>(record)->*M; }
};

// The value of a LEN run that the size pass measured.
inline std::uint8_t* put_cached_length(std::uint8_t* out, SizeCursor& cursor) {
  return put_varint(out, *cursor.next++);
}

// Measures one nested record as a keyed LEN element, caching its length.
inline std::size_t size_nested(const FieldCodec& field, const MessageCodec& codec, const void* record,
                               SizeCache& cache) {
  const std::size_t slot = cache.size();
  cache.push_back(0);
  const std::size_t body = size_fields(codec, record, cache);
  cache[slot] = body;
  return field.key.len + varint_len(body) + body;
}

inline std::uint8_t* write_nested(const FieldCodec& field, const MessageCodec& codec, const void* record,
                                  std::uint8_t* out, SizeCursor& cursor) {
  out = put_key(out, field.key);
  out = put_cached_length(out, cursor);
  return write_fields(codec, record, out, cursor);
}

// optional scalar
template <auto Member, typename S>
struct OptionalScalar {
  using M = MemberOf<Member>;
  static bool decode(const FieldCodec&, void* record, DecodeCtx& ctx, WireType wire, std::uint32_t) {
    if (wire != Scalar<S>::wire) return ctx.wire_type_mismatch(wire, Scalar<S>::wire);
    auto& slot = M::of(record);
    if (!slot) slot.emplace();
    return Scalar<S>::read(ctx, *slot);  // a later occurrence replaces the value
  }
  static std::size_t size(const FieldCodec& field, const void* record, SizeCache&) {
    const auto& slot = M::of(record);
    return slot ? field.key.len + Scalar<S>::size(*slot) : 0;
  }
  static std::uint8_t* encode(const FieldCodec& field, const void* record, std::uint8_t* out, SizeCursor&) {
    const auto& slot = M::of(record);
    if (!slot) return out;
    return Scalar<S>::write(put_key(out, field.key), *slot);
  }
};

// Counts the values of a packed varint run so the list grows once: the
// bytes below 0x80, sixteen at a time, each lane counting its own in a byte
// that is summed before it can overflow.
inline std::size_t count_varints(const std::uint8_t* begin, const std::uint8_t* end) {
  std::size_t ends = 0;
  const std::uint8_t* p = begin;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), minus_one = _mm_set1_epi8(-1);
  while (end - p >= 16) {
    __m128i lanes = zero;
    for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      lanes = _mm_sub_epi8(lanes, _mm_cmpgt_epi8(bytes, minus_one));  // +1 where the byte is below 0x80
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    ends += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
            static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; p < end; ++p) ends += *p < 0x80;
  return ends;
}

// repeated scalar, packed or expanded on the wire; both shapes are accepted
template <auto Member, typename S>
struct RepeatedScalar {
  using M = MemberOf<Member>;
  static constexpr bool packable = Scalar<S>::wire != WireType::LengthDelimited;

  static bool decode_run(std::vector<S>& list, DecodeCtx& ctx) {
    std::size_t length;
    if (!read_length(ctx, length)) return false;
    const std::uint8_t* limit = ctx.pos + length;
    if constexpr (Scalar<S>::wire == WireType::Varint) {
      // Every value that ends inside the run ends on a byte below 0x80; at
      // most one more can start inside and end past it (an error), so the
      // list grows once and the loop writes without checks.
      const std::size_t old = list.size();
      list.resize(old + count_varints(ctx.pos, limit) + 1);
      S* out = list.data() + old;
      const std::uint8_t* p = ctx.pos;
      // Ten bytes from the run's end on, no value can pass it unchecked.
      while (limit - p >= 10) {
        std::uint64_t raw;
        p = parse_varint_unbounded(p, raw);
        if (p == nullptr) return ctx.fail("invalid varint");
        *out++ = Scalar<S>::narrow(raw);
      }
      while (p < limit) {
        std::uint64_t raw;
        p = parse_varint(p, ctx.end, raw);
        if (p == nullptr) return ctx.fail("invalid varint");
        *out++ = Scalar<S>::narrow(raw);
      }
      ctx.pos = p;
      list.resize(static_cast<std::size_t>(out - list.data()));
    } else {
      list.reserve(list.size() + length / 4);
      while (ctx.pos < limit) {
        S value;
        if (!Scalar<S>::read(ctx, value)) return false;
        list.push_back(value);
      }
    }
    if (ctx.pos != limit) return ctx.fail("delimited length exceeded");
    return true;
  }

  static bool decode(const FieldCodec&, void* record, DecodeCtx& ctx, WireType wire, std::uint32_t) {
    auto& list = M::of(record);
    if constexpr (packable) {
      if (wire == WireType::LengthDelimited) return decode_run(list, ctx);
    }
    if (wire != Scalar<S>::wire) return ctx.wire_type_mismatch(wire, Scalar<S>::wire);
    return Scalar<S>::read(ctx, list.emplace_back());
  }

  static std::size_t size(const FieldCodec& field, const void* record, SizeCache& cache) {
    const auto& list = M::of(record);
    if (list.empty()) return 0;
    std::size_t values = 0;
    for (const S& value : list) values += Scalar<S>::size(value);
    if (!field.packed) return values + list.size() * field.key.len;
    cache.push_back(values);
    return field.key.len + varint_len(values) + values;
  }

  static std::uint8_t* encode(const FieldCodec& field, const void* record, std::uint8_t* out, SizeCursor& cursor) {
    const auto& list = M::of(record);
    if (list.empty()) return out;
    if (field.packed) {
      out = put_cached_length(put_key(out, field.key), cursor);
      for (const S& value : list) out = Scalar<S>::write(out, value);
    } else {
      for (const S& value : list) out = Scalar<S>::write(put_key(out, field.key), value);
    }
    return out;
  }
};

// optional nested message (std::optional or Box): a later occurrence merges in
template <auto Member, typename N>
struct OptionalMessage {
  using M = MemberOf<Member>;
  static bool decode(const FieldCodec&, void* record, DecodeCtx& ctx, WireType wire, std::uint32_t budget) {
    if (wire != WireType::LengthDelimited) return ctx.wire_type_mismatch(wire, WireType::LengthDelimited);
    auto& slot = M::of(record);
    if (!slot) slot.emplace();
    return decode_nested(codec_for<N>(), &*slot, ctx, budget);
  }
  static std::size_t size(const FieldCodec& field, const void* record, SizeCache& cache) {
    const auto& slot = M::of(record);
    return slot ? size_nested(field, codec_for<N>(), &*slot, cache) : 0;
  }
  static std::uint8_t* encode(const FieldCodec& field, const void* record, std::uint8_t* out, SizeCursor& cursor) {
    const auto& slot = M::of(record);
    return slot ? write_nested(field, codec_for<N>(), &*slot, out, cursor) : out;
  }
};

// repeated nested message: each occurrence appends one element
template <auto Member, typename N>
struct RepeatedMessage {
  using M = MemberOf<Member>;
  static bool decode(const FieldCodec&, void* record, DecodeCtx& ctx, WireType wire, std::uint32_t budget) {
    if (wire != WireType::LengthDelimited) return ctx.wire_type_mismatch(wire, WireType::LengthDelimited);
    return decode_nested(codec_for<N>(), &M::of(record).emplace_back(), ctx, budget);
  }
  static std::size_t size(const FieldCodec& field, const void* record, SizeCache& cache) {
    std::size_t total = 0;
    for (const N& element : M::of(record)) total += size_nested(field, codec_for<N>(), &element, cache);
    return total;
  }
  static std::uint8_t* encode(const FieldCodec& field, const void* record, std::uint8_t* out, SizeCursor& cursor) {
    for (const N& element : M::of(record)) out = write_nested(field, codec_for<N>(), &element, out, cursor);
    return out;
  }
};

template <typename T>
struct Shape;  // what kind of member T is
template <typename S>
struct Shape<std::optional<S>> {
  static constexpr bool scalar = IsScalar<S>::value;
  static constexpr bool repeated = false;
  using Value = S;
};
template <typename S>
struct Shape<Box<S>> {
  static constexpr bool scalar = false;
  static constexpr bool repeated = false;
  using Value = S;
};
template <typename S>
struct Shape<std::vector<S>> {
  static constexpr bool scalar = IsScalar<S>::value;
  static constexpr bool repeated = true;
  using Value = S;
};

// The three operations of a row, taken from the type that implements them.
template <typename Ops>
constexpr void set_ops(FieldCodec& row) {
  row.decode = &Ops::decode;
  row.size = &Ops::size;
  row.encode = &Ops::encode;
}

template <typename Value, bool scalar>
constexpr const MessageCodec& (*nested_codec())() {
  if constexpr (scalar) {
    return nullptr;
  } else {
    return &codec_for<Value>;
  }
}

}  // namespace codec_detail

// One table row for a record member. `packing` is required for repeated
// scalars: Packed writes one LEN run, Expanded one key per value.
template <auto Member>
constexpr FieldCodec field(std::uint32_t number, std::string_view name, Packing packing = Packing::None) {
  using namespace codec_detail;
  using T = typename MemberOf<Member>::Type;
  using Sh = Shape<T>;
  using V = typename Sh::Value;
  FieldCodec row{};
  row.number = number;
  row.name = name;
  row.repeated = Sh::repeated;
  row.nested = nested_codec<V, Sh::scalar>();
  if constexpr (Sh::scalar) {
    row.wire = Scalar<V>::wire;
    row.kind = Scalar<V>::kind;
    if constexpr (Sh::repeated) {
      using Ops = RepeatedScalar<Member, V>;
      if (Ops::packable && packing == Packing::None) throw "a repeated scalar needs its packing";
      row.packed = Ops::packable && packing == Packing::Packed;
      set_ops<Ops>(row);
    } else {
      set_ops<OptionalScalar<Member, V>>(row);
    }
  } else {
    row.wire = WireType::LengthDelimited;
    row.kind = ValueKind::Message;
    if constexpr (Sh::repeated) {
      set_ops<RepeatedMessage<Member, V>>(row);
    } else {
      set_ops<OptionalMessage<Member, V>>(row);
    }
  }
  row.key = make_key(number, row.packed ? WireType::LengthDelimited : row.wire);
  return row;
}

// A row whose number once carried a field of another wire type (a varint
// before it became a message, say): copies of that age decode, the old
// value kept as an unknown field.
constexpr FieldCodec with_older_form(FieldCodec row, WireType older) {
  row.has_older_wire = true;
  row.older_wire = older;
  return row;
}

// The same for a member the schema types as an enum (stored as int32).
template <auto Member>
constexpr FieldCodec enum_field(std::uint32_t number, std::string_view name, Packing packing = Packing::None) {
  FieldCodec row = field<Member>(number, name, packing);
  row.kind = ValueKind::Enum;
  return row;
}

}  // namespace qm::reader

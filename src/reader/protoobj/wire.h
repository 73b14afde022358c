#pragma once
// The byte-level rules every game message shares: wire types, varints, the
// decode failure and its display text. Decoding never reads past the input it
// was given; writing assumes the caller sized the output exactly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/utf8.h"

namespace qm::reader {

enum class WireType : std::uint8_t {
  Varint = 0,
  SixtyFourBit = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  ThirtyTwoBit = 5,
};

// "Varint", "SixtyFourBit", "LengthDelimited", "StartGroup", "EndGroup",
// "ThirtyTwoBit": the names a wire-type error quotes.
std::string_view wire_type_name(WireType type);

// Where a failure happened: the decode-context name of a message and the name
// of the field that was being read.
struct DecodeFrame {
  std::string_view message;
  std::string_view field;
  bool operator==(const DecodeFrame&) const = default;
};

// A failed decode. Frames are added as the failure travels outwards, so the
// innermost field comes first.
struct ProtoDecodeError {
  std::string description;
  std::vector<DecodeFrame> frames;

  // "failed to decode Protobuf message: Msg.field: Outer.field: description".
  std::string display() const;
};

// The nesting budget of a whole decode: the envelope's own fields see this
// much, each deeper message one less.
inline constexpr std::uint32_t kDecodeBudget = 100;

// The read position of one decode over the whole input. Nested messages do
// not narrow `end`: a field may run past its message's declared end, which the
// message check reports afterwards as "delimited length exceeded".
struct DecodeCtx {
  const std::uint8_t* pos = nullptr;
  const std::uint8_t* end = nullptr;
  ProtoDecodeError* error = nullptr;

  std::size_t remaining() const { return static_cast<std::size_t>(end - pos); }
  // Records the description and returns false, so callers can `return fail(..)`.
  bool fail(std::string text) const;
  bool wire_type_mismatch(WireType found, WireType expected) const;
};

// Parses an unsigned varint of at most ten bytes at `p`; nullptr when the
// input ends inside it or its tenth byte is above 1 (bits past the 64th).
const std::uint8_t* parse_varint_slow(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t& value);
[[gnu::always_inline]] inline const std::uint8_t* parse_varint(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t& value) {
  if (p < end && *p < 0x80) [[likely]] {
    value = *p;
    return p + 1;
  }
  if (end - p >= 2 && p[1] < 0x80) {
    value = (p[0] & 0x7Fu) | (std::uint64_t{p[1]} << 7);
    return p + 2;
  }
  return parse_varint_slow(p, end, value);
}

// A varint of which at least ten bytes lie before `end`, so that no byte
// needs a bound check; nullptr past the 64th bit, as parse_varint.
[[gnu::always_inline]] inline const std::uint8_t* parse_varint_unbounded(const std::uint8_t* p, std::uint64_t& value) {
  if (p[0] < 0x80) [[likely]] {
    value = p[0];
    return p + 1;
  }
  if (p[1] < 0x80) {
    value = (p[0] & 0x7Fu) | (std::uint64_t{p[1]} << 7);
    return p + 2;
  }
  if (p[2] < 0x80) {
    value = (p[0] & 0x7Fu) | (std::uint64_t{p[1] & 0x7Fu} << 7) | (std::uint64_t{p[2]} << 14);
    return p + 3;
  }
  std::uint64_t result = (p[0] & 0x7Fu) | (std::uint64_t{p[1] & 0x7Fu} << 7) | (std::uint64_t{p[2] & 0x7Fu} << 14);
  for (unsigned i = 3; i < 10; ++i) {
    const std::uint64_t byte = p[i];
    result |= (byte & 0x7F) << (7 * i);
    if (byte < 0x80) {
      if (i == 9 && byte > 1) return nullptr;
      value = result;
      return p + i + 1;
    }
  }
  return nullptr;
}

// The same on a decode's position ("invalid varint" on failure).
[[gnu::always_inline]] inline bool read_varint(DecodeCtx& ctx, std::uint64_t& value) {
  const std::uint8_t* next =
      ctx.remaining() >= 10 ? parse_varint_unbounded(ctx.pos, value) : parse_varint(ctx.pos, ctx.end, value);
  if (next == nullptr) [[unlikely]] return ctx.fail("invalid varint");
  ctx.pos = next;
  return true;
}

// Reads a field key; fails without a frame on a key above 32 bits, wire
// types 6 and 7 and field number 0.
bool read_key_slow(DecodeCtx& ctx, std::uint32_t& number, WireType& type);
[[gnu::always_inline]] inline bool read_key(DecodeCtx& ctx, std::uint32_t& number, WireType& type) {
  // Keys of fields up to 2047 take one or two bytes: every key of a message
  // but a damaged one.
  std::uint32_t key = 0;
  const std::size_t left = ctx.remaining();
  if (left >= 1 && ctx.pos[0] < 0x80) [[likely]] {
    key = ctx.pos[0];
    if ((key & 7) <= 5 && key >= 8) [[likely]] {
      number = key >> 3;
      type = static_cast<WireType>(key & 7);
      ctx.pos += 1;
      return true;
    }
  } else if (left >= 2 && ctx.pos[1] < 0x80) {
    key = (ctx.pos[0] & 0x7Fu) | (std::uint32_t{ctx.pos[1]} << 7);
    if ((key & 7) <= 5 && key >= 8) [[likely]] {
      number = key >> 3;
      type = static_cast<WireType>(key & 7);
      ctx.pos += 2;
      return true;
    }
  }
  return read_key_slow(ctx, number, type);
}

// Takes a LEN run's length and checks it against the rest of the input.
[[gnu::always_inline]] inline bool read_length(DecodeCtx& ctx, std::size_t& length) {
  std::uint64_t value;
  if (!read_varint(ctx, value)) return false;
  if (value > ctx.remaining()) [[unlikely]] return ctx.fail("buffer underflow");
  length = static_cast<std::size_t>(value);
  return true;
}

// Skips an unknown field by its wire type; groups are skipped field by field
// with one level of budget less.
bool skip_field(DecodeCtx& ctx, WireType type, std::uint32_t number, std::uint32_t budget);

inline std::size_t varint_len(std::uint64_t value) {
  // One byte per started group of seven bits; zero still takes one byte.
  return (static_cast<std::size_t>(64 - __builtin_clzll(value | 1)) * 9 + 64) / 64;
}

// The same for a 32-bit value, in a form the compiler can vectorise over a
// list.
inline std::size_t varint_len32(std::uint32_t value) {
  return 1 + (value >= (1u << 7)) + (value >= (1u << 14)) + (value >= (1u << 21)) + (value >= (1u << 28));
}

constexpr std::uint8_t* put_varint(std::uint8_t* out, std::uint64_t value);

// The same for a 32-bit value, the one- and two-byte forms (nearly every
// value a list holds) without a loop.
[[gnu::always_inline]] inline std::uint8_t* put_varint32(std::uint8_t* out, std::uint32_t value) {
  if (value < 0x80) [[likely]] {
    *out = static_cast<std::uint8_t>(value);
    return out + 1;
  }
  if (value < 0x4000) {
    out[0] = static_cast<std::uint8_t>(value | 0x80);
    out[1] = static_cast<std::uint8_t>(value >> 7);
    return out + 2;
  }
  return put_varint(out, value);
}

constexpr std::uint8_t* put_varint(std::uint8_t* out, std::uint64_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<std::uint8_t>(value | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<std::uint8_t>(value);
  return out;
}

}  // namespace qm::reader

/*
 * Reads the low-level pieces of the Protobuf wire format: varints, field keys and fields to be
 * skipped. The readers advance the position in a shared DecodeCtx and return false on bad input,
 * after the reason has been put into the context's error. The caller must then stop, and display
 * joins the recorded frames and that reason into one line.
 */
#include "reader/protoobj/wire.h"

#include <cstring>

#include <fmt/format.h>

namespace qm::reader {

std::string_view wire_type_name(WireType type) {
  switch (type) {
    case WireType::Varint: return "Varint";
    case WireType::SixtyFourBit: return "SixtyFourBit";
    case WireType::LengthDelimited: return "LengthDelimited";
    case WireType::StartGroup: return "StartGroup";
    case WireType::EndGroup: return "EndGroup";
    case WireType::ThirtyTwoBit: return "ThirtyTwoBit";
  }
  return "?";
}

std::string ProtoDecodeError::display() const {
  std::string text = "failed to decode Protobuf message: ";
  for (const DecodeFrame& frame : frames) {
    text.append(frame.message).append(".").append(frame.field).append(": ");
  }
  text += description;
  return text;
}

// Returns false so that a reader can record the reason and leave in one statement.
bool DecodeCtx::fail(std::string text) const {
  error->description = std::move(text);
  return false;
}

bool DecodeCtx::wire_type_mismatch(WireType found, WireType expected) const {
  return fail(fmt::format("invalid wire type: {} (expected {})", wire_type_name(found),
                          wire_type_name(expected)));
}

const std::uint8_t* parse_varint_slow(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t& value) {
  std::uint64_t result = 0;
  const std::size_t available = static_cast<std::size_t>(end - p);
  // A 64-bit varint has at most 10 bytes. Input that ends sooner, without a final byte, gives
  // nullptr.
  const std::size_t limit = available < 10 ? available : 10;
  for (std::size_t i = 0; i < limit; ++i) {
    const std::uint8_t byte = p[i];
    // The tenth byte is shifted by 63, which leaves room for one bit.
    if (i == 9 && byte > 1) return nullptr;
    // Low groups come first: AC 02 gives 44 + (2 << 7) = 300.
    result |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if (byte < 0x80) {
      value = result;
      return p + i + 1;
    }
  }
  return nullptr;
}

bool read_key_slow(DecodeCtx& ctx, std::uint32_t& number, WireType& type) {
  std::uint64_t key;
  if (!read_varint(ctx, key)) return false;
  if (key > 0xFFFFFFFFull) return ctx.fail(fmt::format("invalid key value: {}", key));
  const unsigned wire = static_cast<unsigned>(key & 7);
  if (wire > 5) return ctx.fail(fmt::format("invalid wire type value: {}", wire));
  // Key 202 gives number 25 and wire type 2.
  number = static_cast<std::uint32_t>(key >> 3);
  if (number == 0) return ctx.fail("invalid tag value: 0");
  type = static_cast<WireType>(wire);
  return true;
}

bool skip_field(DecodeCtx& ctx, WireType type, std::uint32_t number, std::uint32_t budget) {
  // Each nested group uses up one unit, which bounds the recursion on deeply nested input.
  if (budget == 0) return ctx.fail("recursion limit reached");
  std::uint64_t skip = 0;
  switch (type) {
    case WireType::Varint:
      if (!read_varint(ctx, skip)) return false;
      return true;
    case WireType::SixtyFourBit: skip = 8; break;
    case WireType::ThirtyTwoBit: skip = 4; break;
    case WireType::LengthDelimited:
      if (!read_varint(ctx, skip)) return false;
      break;
    case WireType::StartGroup:
      for (;;) {
        std::uint32_t inner_number;
        WireType inner_type;
        if (!read_key(ctx, inner_number, inner_type)) return false;
        if (inner_type == WireType::EndGroup) {
          // A group ends only at an end key with its own number.
          if (inner_number != number) return ctx.fail("unexpected end group tag");
          return true;
        }
        if (!skip_field(ctx, inner_type, inner_number, budget - 1)) return false;
      }
    case WireType::EndGroup: return ctx.fail("unexpected end group tag");
  }
  // Checked before pos moves, since a length from the input can be any 64-bit value.
  if (skip > ctx.remaining()) return ctx.fail("buffer underflow");
  ctx.pos += skip;
  return true;
}

}  // namespace qm::reader

/*
 * Walks a message's field table to decode, measure and write its record. Decoding hands a known
 * field to its row and keeps the raw bytes of others where the record has room for them. Encoding
 * takes two passes over an unchanged record: size_fields caches the nested lengths, then
 * write_fields consumes them in the same order, into a buffer already sized to the total.
 */
#include "reader/protoobj/codec.h"

#include <algorithm>
#include <limits>

namespace qm::reader {
namespace {

std::uint8_t* put_unknown(std::uint8_t* out, const UnknownField& field) {
  if (!field.wire.empty()) std::memcpy(out, field.wire.data(), field.wire.size());
  return out + field.wire.size();
}

bool by_place(const UnknownField* a, const UnknownField* b) { return a->after < b->after; }

// The known rows in table order with every kept field written right after
// the known field it followed when read. Fields that followed the same
// known field keep their order.
std::uint8_t* write_with_unknown(const MessageCodec& codec, const void* record, const UnknownFields& kept,
                                 std::uint8_t* out, SizeCursor& cursor) {
  std::vector<const UnknownField*> order;
  order.reserve(kept.size());
  for (const UnknownField& field : kept) order.push_back(&field);
  // A nested message that occurs twice merges into one record, and its second run counts places
  // from 0 again, so the kept list may not be ascending.
  std::stable_sort(order.begin(), order.end(), by_place);
  auto next = order.begin();
  auto flush = [&](std::uint32_t upto) {
    for (; next != order.end() && (*next)->after <= upto; ++next) out = put_unknown(out, **next);
  };
  flush(0);
  for (const FieldCodec& row : codec.fields) {
    out = row.encode(row, record, out, cursor);
    // Runs even when the row wrote nothing, so a field kept after an absent one still finds its
    // place.
    flush(row.number);
  }
  // Writes what names a place above the last row; size_fields counted those bytes too.
  flush(std::numeric_limits<std::uint32_t>::max());
  return out;
}

const UnknownFields* kept_fields(const MessageCodec& codec, const void* record) {
  if (codec.unknown == nullptr) return nullptr;
  const UnknownFields& kept = codec.unknown(const_cast<void*>(record));
  return kept.empty() ? nullptr : &kept;
}

}  // namespace

bool decode_fields(const MessageCodec& codec, void* record, DecodeCtx& ctx, const std::uint8_t* limit,
                   std::uint32_t budget) {
  // The highest known number read so far: where a field that comes next
  // stands among the known fields once they are in number order.
  std::uint32_t known_before = 0;
  while (ctx.pos < limit) {
    const std::uint8_t* const field_start = ctx.pos;
    std::uint32_t number;
    WireType wire;
    if (!read_key(ctx, number, wire)) return false;
    const FieldCodec* row = codec.find(number);
    if (row != nullptr && !(row->has_older_wire && wire == row->older_wire)) [[likely]] {
      if (!row->decode(*row, record, ctx, wire, budget)) {
        // Frames are added while the recursion unwinds, innermost first.
        ctx.error->frames.push_back({codec.context_name, row->name});
        return false;
      }
      // The highest number counts, not the latest: after reading 5 then 2, an unknown field gets
      // place 5, since the encoder writes 2 before 5.
      if (number > known_before) known_before = number;
      continue;
    }
    if (!skip_field(ctx, wire, number, budget)) return false;
    if (codec.unknown != nullptr)
      codec.unknown(record).push_back({number, known_before, Bytes(field_start, ctx.pos)});
  }
  return true;
}

bool decode_nested(const MessageCodec& codec, void* record, DecodeCtx& ctx, std::uint32_t budget) {
  // With a budget of 1 this message decodes, but one nested inside it fails.
  if (budget == 0) return ctx.fail("recursion limit reached");
  std::size_t length;
  if (!read_length(ctx, length)) return false;
  const std::uint8_t* limit = ctx.pos + length;
  if (!decode_fields(codec, record, ctx, limit, budget - 1)) return false;
  // The field loop also stops when a value has run past the limit, so only an exact end passes.
  if (ctx.pos != limit) return ctx.fail("delimited length exceeded");
  return true;
}

std::size_t size_fields(const MessageCodec& codec, const void* record, SizeCache& cache) {
  std::size_t total = 0;
  for (const FieldCodec& row : codec.fields) total += row.size(row, record, cache);
  // Kept bytes already include their key and any length, so they add no cache entry.
  if (const UnknownFields* kept = kept_fields(codec, record))
    for (const UnknownField& field : *kept) total += field.wire.size();
  return total;
}

std::uint8_t* write_fields(const MessageCodec& codec, const void* record, std::uint8_t* out, SizeCursor& cursor) {
  if (const UnknownFields* kept = kept_fields(codec, record))
    return write_with_unknown(codec, record, *kept, out, cursor);
  for (const FieldCodec& row : codec.fields) out = row.encode(row, record, out, cursor);
  return out;
}

}  // namespace qm::reader

#include "reader/protoobj/codec.h"

namespace qm::reader {

bool decode_fields(const MessageCodec& codec, void* record, DecodeCtx& ctx, const std::uint8_t* limit,
                   std::uint32_t budget) {
  while (ctx.pos < limit) {
    std::uint32_t number;
    WireType wire;
    if (!read_key(ctx, number, wire)) return false;
    const FieldCodec* row = codec.find(number);
    if (row == nullptr) {
      if (!skip_field(ctx, wire, number, budget)) return false;
      continue;
    }
    if (!row->decode(*row, record, ctx, wire, budget)) {
      ctx.error->frames.push_back({codec.context_name, row->name});
      return false;
    }
  }
  return true;
}

bool decode_nested(const MessageCodec& codec, void* record, DecodeCtx& ctx, std::uint32_t budget) {
  if (budget == 0) return ctx.fail("recursion limit reached");
  std::size_t length;
  if (!read_length(ctx, length)) return false;
  const std::uint8_t* limit = ctx.pos + length;
  if (!decode_fields(codec, record, ctx, limit, budget - 1)) return false;
  if (ctx.pos != limit) return ctx.fail("delimited length exceeded");
  return true;
}

std::size_t size_fields(const MessageCodec& codec, const void* record, SizeCache& cache) {
  std::size_t total = 0;
  for (const FieldCodec& row : codec.fields) total += row.size(row, record, cache);
  return total;
}

std::uint8_t* write_fields(const MessageCodec& codec, const void* record, std::uint8_t* out, SizeCursor& cursor) {
  for (const FieldCodec& row : codec.fields) out = row.encode(row, record, out, cursor);
  return out;
}

}  // namespace qm::reader

#include "reader/protoobj/codec.h"

#include <algorithm>

namespace qm::reader {

const FieldCodec* MessageCodec::find(std::uint32_t number, std::size_t& hint) const {
  const std::size_t count = fields.size();
  if (hint < count && fields[hint].number == number) return &fields[hint];
  if (hint + 1 < count && fields[hint + 1].number == number) return &fields[++hint];
  auto it = std::lower_bound(fields.begin(), fields.end(), number,
                             [](const FieldCodec& row, std::uint32_t n) { return row.number < n; });
  if (it == fields.end() || it->number != number) return nullptr;
  hint = static_cast<std::size_t>(it - fields.begin());
  return &*it;
}

bool decode_fields(const MessageCodec& codec, void* record, DecodeCtx& ctx, const std::uint8_t* limit,
                   std::uint32_t budget) {
  std::size_t hint = 0;
  while (ctx.pos < limit) {
    std::uint32_t number;
    WireType wire;
    if (!read_key(ctx, number, wire)) return false;
    const FieldCodec* row = codec.find(number, hint);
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

#pragma once
// Streaming decompressors over a ByteSource, and the raw Snappy blocks of
// single demo frames.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "reader/replay/byte_source.h"

namespace qm::reader {

// bzip2, concatenated streams included (as bunzip2 reads them). A stream
// that ends early fails with "bzip2: unexpected end of stream". Its blocks
// are decoded on as many threads as the caller has processors to run on,
// block after block on the caller's own where that is one.
std::unique_ptr<ByteSource> bzip2_source(ByteSource& compressed);
// The same on `decoders` threads beside the caller's; 0 decodes on the
// caller's alone, block after block.
std::unique_ptr<ByteSource> bzip2_source(ByteSource& compressed, unsigned decoders);

// zstd (RFC 8878). The frame header is read before this returns; a header
// that cannot be read fails here with the decoder's text.
Result<std::unique_ptr<ByteSource>> zstd_source(ByteSource& compressed);

// The largest body a Snappy-compressed frame may expand to. Real packets are
// far smaller; a prefix beyond this is treated as damage, not allocated.
inline constexpr std::size_t kSnappyBodyMax = 64u << 20;

// A raw Snappy block (no framing) expanded into `out` (reused from call to
// call); false when the block is empty, its length prefix does not decode or
// is implausible, or it does not expand to exactly that length.
bool snappy_expand(const std::uint8_t* data, std::size_t size, ByteBuffer& out);

}  // namespace qm::reader

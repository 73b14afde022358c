#pragma once
// bzip2 decoded a block per decoder thread. The reader of the stream finds
// the blocks by their magic, hands each to the next free decoder and
// delivers their output in order, reading ahead only a few blocks; it reads
// the stream's structure (headers, ends, their checks, streams one after
// another, what follows the last) itself, and answers what the one-thread
// decoder answers: the same bytes, the same errors after them.
#include <memory>

#include "reader/replay/byte_source.h"

namespace qm::reader {

// Decoding on `decoders` threads beside the caller's (at least one).
std::unique_ptr<ByteSource> bzip2_parallel_source(ByteSource& compressed, unsigned decoders);

}  // namespace qm::reader

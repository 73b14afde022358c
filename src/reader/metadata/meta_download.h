#pragma once
// The replay service's copy of a match's metadata file: fetched with a
// bounded body and decompressed (zstd or bzip2) with a bounded output.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "reader/replay/byte_source.h"

namespace qm::reader {

inline constexpr std::size_t kMetaBodyMax = 64u << 20;
inline constexpr std::size_t kMetaOutputMax = 1u << 30;

// One GET; the body is read up to `limit` bytes and the rest left unread.
// The error is the HTTP client's text, or that of a failed body read.
Result<ByteBuffer> meta_body_fetch(const std::string& url, std::size_t limit = kMetaBodyMax);

// zstd when the body starts with a zstd frame, frame after frame until the
// bytes no longer start one (what follows is ignored); bzip2 otherwise. The
// output stops at `limit` bytes. Errors: "zstd decode: …", "zstd decode: no
// data", "bzip2 decode: …".
Result<ByteBuffer> meta_decompress(std::span<const std::uint8_t> body, std::size_t limit = kMetaOutputMax);

// Appends what `source` yields to `out` until it ends or `out` holds `limit`
// bytes; the buffer grows only after the limit has been checked.
Result<void> read_up_to(ByteSource& source, ByteBuffer& out, std::size_t limit);

}  // namespace qm::reader

#pragma once
// A large buffer of bytes, never zeroed, laid on 2 MiB boundaries and
// offered to the kernel for huge pages: copying megabytes into it (a read
// of another process's memory) and searching them then costs two page-table
// entries a 4 MiB buffer rather than a thousand. Where the system keeps
// huge pages off, or has none free, it is an ordinary buffer.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qm::platform {

struct HugeBufferFree {
  void operator()(std::uint8_t* bytes) const;
};
using HugeBuffer = std::unique_ptr<std::uint8_t[], HugeBufferFree>;

// `size` bytes; null only when the memory cannot be had.
HugeBuffer huge_buffer_allocate(std::size_t size);

}  // namespace qm::platform

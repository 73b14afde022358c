/*
 * Keeps the image size in one process-wide atomic; relaxed order is enough because no other data
 * is published with it.
 */
#include "reader/reflect_live/client_image.h"

#include <atomic>

namespace qm::reader {
namespace {

std::atomic<std::uint64_t> g_client_image_size{kClientImageSizeUnknown};

}  // namespace

std::uint64_t client_image_size() { return g_client_image_size.load(std::memory_order_relaxed); }

void client_image_size_record(std::uint64_t size) {
  if (size != 0) g_client_image_size.store(size, std::memory_order_relaxed);
}

}  // namespace qm::reader

/*
 * Routes parser events into a value through a stack of frames. Each value takes its slot from the
 * top frame, or from the root while the stack is empty, and the slot's codec stores a scalar or
 * pushes a frame for a container. A slot without a codec starts a skip, during which events move
 * only the depth counters until the matching close.
 */
#include "util/record_codec.h"

namespace qm::record {

Decoder::Decoder(const Codec& root, void* value, const ReadLimits& limits)
    : root_(root), root_value_(value), max_depth_(limits.max_depth), count_skipped_(limits.count_skipped) {}

bool Decoder::complete() const { return root_taken_ && frames_.empty() && skip_depth_ == 0; }

void Decoder::push(std::unique_ptr<Frame> frame) { frames_.push_back(std::move(frame)); }

Result<Slot> Decoder::next_slot() {
  if (!frames_.empty()) return frames_.back()->next_value();
  if (root_taken_) return Err("more than one value");
  root_taken_ = true;
  return Slot{&root_, root_value_};
}

Result<void> Decoder::scalar(const Scalar& scalar) {
  if (skip_depth_ > 0) return Ok();
  Slot slot = TRY(next_slot());
  if (!slot.codec) return Ok();
  return slot.codec->read_scalar(slot.value, scalar);
}

Result<void> Decoder::open(Container container) {
  auto enter = [&]() -> Result<void> {
    if (++depth_ > max_depth_) return Err("recursion limit exceeded");
    return Ok();
  };
  if (skip_depth_ > 0) {
    if (count_skipped_) TRY(enter());
    ++skip_depth_;
    return Ok();
  }
  if (count_skipped_) TRY(enter());
  Slot slot = TRY(next_slot());
  if (!slot.codec) {
    skip_depth_ = 1;
    return Ok();
  }
  if (!count_skipped_) TRY(enter());
  std::size_t before = frames_.size();
  TRY(slot.codec->open(slot.value, container, *this));
  // close pops one frame per container, so a codec must push exactly one here.
  if (frames_.size() != before + 1) return Err("a container was opened without a reader");
  return Ok();
}

Result<void> Decoder::key(std::string_view key) {
  if (skip_depth_ > 0) return Ok();
  if (frames_.empty()) return Err("a key outside an object");
  return frames_.back()->key(key);
}

Result<void> Decoder::close() {
  if (skip_depth_ > 0) {
    --skip_depth_;
    // Lowered only where open raised it: without count_skipped_, skipped containers never added to
    // depth_.
    if (count_skipped_ && depth_ > 0) --depth_;
    return Ok();
  }
  if (depth_ > 0) --depth_;
  if (frames_.empty()) return Err("a container closed that was never opened");
  Result<void> closed = frames_.back()->close();
  // The frame goes even when its own close failed, hence the result is taken first.
  frames_.pop_back();
  return closed;
}

}  // namespace qm::record

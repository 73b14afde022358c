#include "reader/replay/bzip2_parallel.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "platform/proc_info.h"
#include "reader/replay/bzip2_blocks.h"
#include "util/owned_threads.h"
#include "util/thread.h"

namespace qm::reader {
namespace {

constexpr std::size_t kInputStep = 256u << 10;
// What a decoder takes of a block's output before it leaves the rest to the
// reader, so that blocks decoded ahead stay small whatever they expand to
// (a block of a replay gives some 3 MB).
constexpr std::size_t kDecoderOutputMax = 4u << 20;
constexpr std::size_t kReaderOutputStep = 1u << 20;
// No block of the format comes near this many compressed bytes (900,000
// symbols of at most 20 bits, and its tables): a longer run without a magic
// is damage, and the candidate ends there.
constexpr std::uint64_t kBlockBitsMax = std::uint64_t{4} << 23;
constexpr std::uint32_t kStreamHeader = 0x425A6800;  // "BZh" and the block size digit

// One block handed to a decoder: from its magic to the next magic (or the
// end of the input, for the last).
struct Job {
  std::uint64_t bit = 0;
  std::uint64_t end_bit = 0;
  bool last = false;  // ends with the input rather than at a magic
  char level = '9';
  std::uint32_t crc = 0;
  std::unique_ptr<Bzip2BlockDecode> decode;
  ByteBuffer output;
  bool taken = false;
  bool done = false;
  bool failed = false;  // its decoder gave up (out of memory)
  bool merged = false;  // a block cut short by a magic inside it, run on to the next
};

// What the decoders share with the reader. It outlives the source while a
// decoder still holds it.
struct Decoders {
  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable done;
  std::deque<std::shared_ptr<Job>> queue;
  bool cancelled = false;
  unsigned running = 0;

  void loop() {
    // Below the program's other work, as the memory scans: the game and the
    // recording come first.
    platform::lower_current_thread_priority();
    while (true) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex);
        work.wait(lock, [&] { return cancelled || !queue.empty(); });
        if (cancelled) break;
        job = std::move(queue.front());
        queue.pop_front();
        job->taken = true;
      }
      const bool decoded = run_catching_panic([&] { job->decode->decode(job->output, kDecoderOutputMax); });
      std::lock_guard lock(mutex);
      job->done = true;
      job->failed = !decoded;
      done.notify_all();
    }
    std::lock_guard lock(mutex);
    --running;
    done.notify_all();
  }
};

class ParallelBzip2Source : public ByteSource {
 public:
  ParallelBzip2Source(ByteSource& compressed, unsigned decoders)
      : compressed_(compressed),
        decoders_(std::make_shared<Decoders>()),
        decoders_max_(std::max(decoders, 1u)),
        window_(decoders_max_ + 2) {}

  ~ParallelBzip2Source() override {
    std::unique_lock lock(decoders_->mutex);
    decoders_->cancelled = true;
    decoders_->queue.clear();
    decoders_->work.notify_all();
    decoders_->done.wait(lock, [&] { return decoders_->running == 0; });
  }

  Result<std::size_t> read(std::uint8_t* out, std::size_t max) override {
    if (max == 0) return 0;
    while (true) {
      if (current_ && delivered_ < current_->output.size()) {
        const std::size_t n = std::min(max, current_->output.size() - delivered_);
        std::memcpy(out, current_->output.data() + delivered_, n);
        delivered_ += n;
        return n;
      }
      if (ending_) {
        if (ending_->empty()) return 0;
        return Err(*ending_);
      }
      TRY(step());
    }
  }

 private:
  // --- the input, its magics and the blocks handed out ---

  std::uint64_t input_end() const { return base_ + input_.size(); }
  std::span<const std::uint8_t> input() const { return input_; }

  // One more piece of the compressed stream; false once it has ended (or
  // failed: the failure stands where the input stopped).
  Result<bool> pull() {
    if (input_ended_) return false;
    const std::size_t before = input_.size();
    input_.resize(before + kInputStep);
    auto n = compressed_.read(input_.data() + before, kInputStep);
    input_.resize(before + (n ? *n : 0));
    if (!n) input_error_ = n.error();
    if (!n || *n == 0) input_ended_ = true;
    // A magic starting in a byte is whole once the six bytes after it came.
    const std::uint64_t to = input_ended_ ? input_end() : std::max(input_end(), base_ + 6) - 6;
    if (to > scanned_) {
      std::vector<Bzip2Magic> found;
      bzip2_magics_find(input_, scanned_ - base_, to - base_, base_ * 8, found);
      for (const Bzip2Magic& magic : found) note_magic(magic);
      scanned_ = to;
    }
    if (input_ended_ && open_block_) hand_out(input_end() * 8, true);
    return true;
  }

  void note_magic(const Bzip2Magic& magic) {
    if (open_block_) hand_out(magic.bit, false);
    magics_.push_back(magic);
    if (magic.kind != Bzip2MagicKind::block) return;
    // A block right after a stream header starts its stream: the blocks
    // from here on take its size, until the reader learns otherwise.
    if (magic.bit % 8 == 0 && magic.bit / 8 >= base_ + 4) {
      const std::uint64_t header = bzip2_bits_at(input(), magic.bit - 32 - base_ * 8, 32);
      const char digit = static_cast<char>(header & 0xFF);
      if ((header & ~0xFFull) == kStreamHeader && digit >= '1' && digit <= '9') level_seen_ = digit;
    }
    open_block_ = magic.bit;
  }

  // Hands the open block, now known to end at `end_bit`, to the decoders.
  void hand_out(std::uint64_t end_bit, bool last) {
    const std::uint64_t bit = *open_block_;
    open_block_.reset();
    auto job = block_job(bit, end_bit, last, level_seen_);
    std::size_t waiting = 0;
    {
      std::lock_guard lock(decoders_->mutex);
      decoders_->queue.push_back(job);
      decoders_->work.notify_one();
      waiting = decoders_->queue.size();
    }
    jobs_.push_back(std::move(job));
    // Decoders start as blocks wait for them: a stream of one block is
    // decoded by the reader alone, with no thread started for it.
    if (waiting >= 2 && decoders_started_ < decoders_max_) start_decoder();
  }

  void start_decoder() {
    ++decoders_started_;
    {
      std::lock_guard lock(decoders_->mutex);
      ++decoders_->running;
    }
    // A decoder that does not start leaves its blocks to the others, or
    // to the reader, which decodes what no decoder has taken.
    const unsigned index = decoders_started_ - 1;
    if (!thread_owner("reader-replay").start(fmt::format("bzip2-{}", index), [shared = decoders_] { shared->loop(); })) {
      std::lock_guard lock(decoders_->mutex);
      --decoders_->running;
    }
  }

  std::shared_ptr<Job> block_job(std::uint64_t bit, std::uint64_t end_bit, bool last, char level) const {
    auto job = std::make_shared<Job>();
    job->bit = bit;
    job->end_bit = end_bit;
    job->last = last;
    job->level = level;
    job->crc = static_cast<std::uint32_t>(bzip2_bits_at(input(), bit + kBzip2MagicBits - base_ * 8, 32));
    const std::uint64_t first = bit / 8;
    const std::uint64_t end = (end_bit + 7) / 8;
    ByteBuffer bytes(input_.begin() + static_cast<std::ptrdiff_t>(first - base_),
                     input_.begin() + static_cast<std::ptrdiff_t>(end - base_));
    job->decode = std::make_unique<Bzip2BlockDecode>(std::move(bytes), bit % 8, end_bit - bit, level);
    return job;
  }

  // Reads on until `bit` lies in the input, or it has ended; false then.
  Result<bool> have_bits(std::uint64_t bit) {
    while (input_end() * 8 < bit) {
      if (!TRY(pull())) return false;
    }
    return true;
  }

  // Reads on until the magics starting at or before `bit` are all known.
  Result<void> magics_known_to(std::uint64_t bit) {
    while (scanned_ * 8 <= bit && TRY(pull())) {
    }
    return Ok();
  }

  // Reads ahead while fewer than the window's blocks are out and the input
  // read past `from` stays within bounds.
  Result<void> read_ahead(std::uint64_t from) {
    const std::uint64_t bytes_max = window_ * (std::uint64_t{1} << 20) + (std::uint64_t{4} << 20);
    while (jobs_.size() < window_ && input_end() < from / 8 + bytes_max && TRY(pull())) {
    }
    return Ok();
  }

  // The job of the block at `bit`, once its end is known.
  Result<std::shared_ptr<Job>> job_at(std::uint64_t bit) {
    while (true) {
      while (!jobs_.empty() && jobs_.front()->bit < bit) jobs_.pop_front();
      if (!jobs_.empty() && jobs_.front()->bit == bit) return jobs_.front();
      // The block runs on without a magic: it ends where no block can.
      if (open_block_ == bit && input_end() * 8 >= bit + kBlockBitsMax) {
        hand_out(bit + kBlockBitsMax, false);
        continue;
      }
      // At the end the open block was handed out: only a bit where no block
      // starts comes here.
      if (!TRY(pull())) return std::shared_ptr<Job>{};
    }
  }

  // Waits for a job's first output; decodes it here when no decoder took it.
  void await(const std::shared_ptr<Job>& job) {
    {
      std::unique_lock lock(decoders_->mutex);
      if (job->taken) {
        decoders_->done.wait(lock, [&] { return job->done; });
        return;
      }
      auto& queue = decoders_->queue;
      queue.erase(std::remove(queue.begin(), queue.end(), job), queue.end());
      job->taken = true;
    }
    job->decode->decode(job->output, kReaderOutputStep);
    job->done = true;
  }

  // Drops the input before `bit`'s byte once enough of it gathered; the
  // four bytes before the unsearched ones stay, for a stream header there.
  void forget_before(std::uint64_t bit) {
    const std::uint64_t keep = std::min(bit / 8, scanned_ >= base_ + 4 ? scanned_ - 4 : base_);
    if (keep - base_ < (std::uint64_t{8} << 20) || 2 * (keep - base_) < input_.size()) return;
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(keep - base_));
    base_ = keep;
  }

  // --- the stream's structure, read in order ---

  // How the input stopped, as the one-thread decoder says it: its own
  // failure, or a stream cut short.
  std::string early_end() const { return input_error_ ? *input_error_ : "bzip2: unexpected end of stream"; }

  // One step of the reading: a stream header, a block's output, a stream's
  // end, or the way it all ends (into `ending_`; empty for a clean end).
  Result<void> step() {
    if (current_) return block_finish();
    if (at_header_) return stream_header();
    return at_magic();
  }

  // "BZh" and a size digit, byte by byte as libbz2 takes them. After a
  // whole stream, bytes that start no new one are left unread.
  Result<void> stream_header() {
    const std::uint64_t at = bit_ / 8;
    for (unsigned i = 0; i < 4; ++i) {
      if (!TRY(have_bits((at + i + 1) * 8))) {
        ending_ = i == 0 && after_stream_ && !input_error_ ? std::string() : early_end();
        return Ok();
      }
      const auto byte = static_cast<std::uint8_t>(bzip2_bits_at(input(), (at + i - base_) * 8, 8));
      const bool good = i < 3 ? byte == static_cast<std::uint8_t>(kStreamHeader >> (24 - 8 * i)) : byte >= '1' && byte <= '9';
      if (!good) {
        ending_ = after_stream_ ? std::string() : bzip2_error_text(BZ_DATA_ERROR_MAGIC);
        return Ok();
      }
      if (i == 3) level_ = static_cast<char>(byte);
    }
    at_header_ = false;
    combined_crc_ = 0;
    bit_ = (at + 4) * 8;
    return Ok();
  }

  Result<void> at_magic() {
    forget_before(bit_);
    TRY(magics_known_to(bit_));
    while (!magics_.empty() && magics_.front().bit < bit_) magics_.pop_front();
    if (magics_.empty() || magics_.front().bit != bit_) return no_magic();
    if (magics_.front().kind == Bzip2MagicKind::end) return stream_end();

    auto job = TRY(job_at(bit_));
    if (!job) {
      ending_ = early_end();
      return Ok();
    }
    TRY(read_ahead(bit_));
    if (job->level != level_) {
      // Its size was guessed wrong: decode it again with the stream's own.
      job = block_job(job->bit, job->end_bit, job->last, level_);
      jobs_.front() = job;
    }
    await(job);
    if (job->failed) return Err(bzip2_error_text(BZ_MEM_ERROR));
    current_ = job;
    delivered_ = 0;
    return Ok();
  }

  // The block being delivered has given what it had so far: more of it,
  // or what follows it.
  Result<void> block_finish() {
    std::shared_ptr<Job> job = current_;
    if (!job->decode->ended()) {
      job->output.clear();
      delivered_ = 0;
      job->decode->decode(job->output, kReaderOutputStep);
      return Ok();
    }
    current_.reset();
    switch (job->decode->end()) {
      case Bzip2BlockEnd::whole:
        combined_crc_ = bzip2_combined_crc(combined_crc_, job->crc);
        bit_ = job->end_bit;
        if (job->last) ending_ = early_end();
        return Ok();
      case Bzip2BlockEnd::damaged:
        ending_ = bzip2_error_text(job->decode->code());
        return Ok();
      case Bzip2BlockEnd::cut:
        break;
    }
    if (job->last) {
      ending_ = early_end();
      return Ok();
    }
    if (job->merged) {
      ending_ = bzip2_error_text(BZ_DATA_ERROR);
      return Ok();
    }
    // A magic inside the block's own bits may have cut it short: the block
    // then runs on to the end of the one after.
    const bool block_follows = std::any_of(magics_.begin(), magics_.end(), [&](const Bzip2Magic& magic) {
      return magic.bit == job->end_bit && magic.kind == Bzip2MagicKind::block;
    });
    if (!block_follows) {
      ending_ = bzip2_error_text(BZ_DATA_ERROR);
      return Ok();
    }
    auto next = TRY(job_at(job->end_bit));
    if (!next) {
      ending_ = bzip2_error_text(BZ_DATA_ERROR);
      return Ok();
    }
    auto merged = block_job(job->bit, next->end_bit, next->last, level_);
    merged->merged = true;
    merged->taken = true;
    merged->decode->decode(merged->output, kReaderOutputStep);
    merged->done = true;
    current_ = merged;
    delivered_ = 0;
    return Ok();
  }

  // libbz2 reads a block header byte by byte and fails at the first that
  // is not a magic's (the first byte tells which): the search found none
  // here, so one of the six bytes differs, or the input ends before it.
  Result<void> no_magic() {
    std::uint64_t magic = kBzip2BlockMagic;
    for (unsigned i = 0; i < 6; ++i) {
      if (!TRY(have_bits(bit_ + 8 * (i + 1)))) {
        ending_ = early_end();
        return Ok();
      }
      const std::uint64_t byte = bzip2_bits_at(input(), bit_ + 8 * i - base_ * 8, 8);
      if (i == 0 && byte == (kBzip2EndMagic >> 40)) magic = kBzip2EndMagic;
      if (byte != ((magic >> (40 - 8 * i)) & 0xFF)) break;
    }
    ending_ = bzip2_error_text(BZ_DATA_ERROR);
    return Ok();
  }

  // The end magic, then the stream's combined check over its blocks.
  Result<void> stream_end() {
    if (!TRY(have_bits(bit_ + kBzip2MagicBits + 32))) {
      ending_ = early_end();
      return Ok();
    }
    const auto stored = static_cast<std::uint32_t>(bzip2_bits_at(input(), bit_ + kBzip2MagicBits - base_ * 8, 32));
    if (stored != combined_crc_) {
      ending_ = bzip2_error_text(BZ_DATA_ERROR);
      return Ok();
    }
    bit_ = (bit_ + kBzip2MagicBits + 32 + 7) / 8 * 8;
    at_header_ = true;
    after_stream_ = true;
    return Ok();
  }

  ByteSource& compressed_;
  std::shared_ptr<Decoders> decoders_;
  const unsigned decoders_max_;
  unsigned decoders_started_ = 0;
  const std::size_t window_;

  ByteBuffer input_;
  std::uint64_t base_ = 0;     // the stream byte input_[0] holds
  std::uint64_t scanned_ = 0;  // magics starting before this byte are known
  bool input_ended_ = false;
  std::optional<std::string> input_error_;
  std::deque<Bzip2Magic> magics_;
  std::optional<std::uint64_t> open_block_;  // a block magic whose end is not yet known
  char level_seen_ = '9';
  std::deque<std::shared_ptr<Job>> jobs_;

  std::uint64_t bit_ = 0;  // where the reading stands
  bool at_header_ = true;
  bool after_stream_ = false;
  char level_ = '9';
  std::uint32_t combined_crc_ = 0;
  std::shared_ptr<Job> current_;
  std::size_t delivered_ = 0;
  std::optional<std::string> ending_;
};

}  // namespace

std::unique_ptr<ByteSource> bzip2_parallel_source(ByteSource& compressed, unsigned decoders) {
  return std::make_unique<ParallelBzip2Source>(compressed, decoders);
}

}  // namespace qm::reader

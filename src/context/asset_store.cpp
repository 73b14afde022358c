/*
 * Looks up embedded files in a static perfect-hash table and decompresses them on request.
 * EmbeddedAssetStore holds a pointer to the table, which must therefore outlive the store and the
 * views that iterate returns. get goes through find to a slot, cuts that slot's range out of the
 * blob and hands it to brotli_decompress, which accepts a stream only if it ends exactly where the
 * range ends.
 */
#include "context/asset_store.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace qm::context {

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::string out;
  out.reserve(stream.size());
  std::array<std::uint8_t, 4096> input{};
  std::array<std::uint8_t, 4096> output{};
  std::size_t consumed = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = input.data();
  for (;;) {
    // Refill once the decoder has used up the buffer, since next_in points into it and an earlier
    // copy would overwrite unread bytes. A 5000-byte stream arrives as 4096 and then 904 bytes.
    if (available_in == 0 && consumed < stream.size()) {
      std::size_t chunk = std::min(input.size(), stream.size() - consumed);
      std::copy_n(stream.data() + consumed, chunk, input.data());
      consumed += chunk;
      available_in = chunk;
      next_in = input.data();
    }
    std::size_t available_out = output.size();
    std::uint8_t* next_out = output.data();
    BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                               &available_out, &next_out, nullptr);
    // The decoder lowers available_out by what it wrote, so the difference is the number of fresh
    // bytes. They are taken before the result is examined because the last call can both write
    // output and report success.
    out.append(reinterpret_cast<const char*>(output.data()), output.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean it is not the stream we stored.
        if (available_in != 0 || consumed != stream.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // Without this exit the loop would spin forever on a stream that stops early, as there is
        // nothing left to feed. An empty span ends here too.
        if (consumed == stream.size() && available_in == 0) return std::nullopt;  // truncated
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

const AssetSlot* EmbeddedAssetStore::find(std::string_view key) const {
  const auto& slots = table_->slots;
  if (slots.empty()) return nullptr;
  PhfHashes hashes = phf_hash(key, table_->seed);
  const AssetSlot& slot = slots[phf_slot(hashes, table_->displacements, static_cast<std::uint32_t>(slots.size()))];
  // A perfect hash gives unknown keys a slot as well, so the stored key must be compared before
  // the slot is trusted to be a hit. Seed, displacements and slot order come from one build of the
  // table and only work together.
  return slot.key == key ? &slot : nullptr;
}

std::optional<std::string> EmbeddedAssetStore::get(std::string_view key) const {
  const AssetSlot* slot = find(key);
  if (!slot) return std::nullopt;
  return brotli_decompress({table_->blob + slot->offset, slot->length});
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> EmbeddedAssetStore::iterate() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  out.reserve(table_->slots.size());
  for (const auto& slot : table_->slots) out.emplace_back(slot.key, std::span(table_->blob + slot.offset, slot.length));
  return out;
}

// A page without an entry still gets the global hashes. The page name must be the table key, such
// as "/index.html", not the path the browser asked for.
std::vector<std::string> EmbeddedAssetStore::script_hashes(std::string_view page) const {
  std::vector<std::string> out(table_->global_script_hashes.begin(), table_->global_script_hashes.end());
  for (const auto& entry : table_->pages)
    if (entry.page == page) out.insert(out.end(), entry.hashes.begin(), entry.hashes.end());
  return out;
}

}  // namespace qm::context

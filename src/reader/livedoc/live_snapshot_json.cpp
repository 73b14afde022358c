/*
 * Turns a snapshot into JSON text by walking the column tables: put_record writes one object and
 * passes each member to put_value, which picks its branch by the static type and returns to
 * put_record for nested records. live_snapshot_json holds the result to kLiveDocumentMax, first by
 * a guess and then by the real length.
 */
#include "reader/livedoc/live_snapshot_json.h"

#include "util/json_writer.h"
#include "reader/livedoc/live_snapshot_fields.h"

namespace qm::livedoc {
namespace {

using namespace reader;

// Declared ahead because put_value and put_record call each other.
template <LiveRecord R>
void put_record(TextSink& out, const R& record);

template <typename T>
QM_JSON_INLINE void put_value(TextSink& out, const T& value) {
  if constexpr (record::is_optional<T>::value) {
    if (value) put_value(out, *value);
    else out.text("null");
  } else if constexpr (is_sequence<T>::value) {
    append_json_array(out, value, [](TextSink& o, const auto& item) { put_value(o, item); });
  } else if constexpr (std::same_as<T, Json>) {
    append_json_value(out, value);
  } else if constexpr (LiveRecord<T>) {
    put_record(out, value);
  } else {
    put(out, value);
  }
}

template <LiveRecord R>
void put_record(TextSink& out, const R& record) {
  LiveColumns<R>::type::each([&](auto index, auto column) {
    using C = decltype(column);
    // Column 0 brings the opening brace, so a column that may be skipped must never stand first.
    if (!C::written(record)) return;
    if constexpr (decltype(index)::value == 0) out.text(C::opening);
    else out.text(C::following);
    put_value(out, C::of(record));
  });
  out.chr('}');
}

// A generous guess of the text's length, so the buffer grows once: the
// fixed keys of each record and short texts.
std::size_t expected_size(const LiveSnapshot& s) {
  // Two walkers and one player without lists come to 512 + 160 + 1024 = 1696 bytes.
  std::size_t size = 512 + 80 * s.walkers.size();
  for (const LivePlayer& p : s.players) {
    size += 1024 + 64 * (p.counters.size() + p.tracked.size() + p.items.size()) + 160 * p.abilities.size();
    for (const LiveModifier& m : p.modifiers) size += 384 + 96 * m.fields.size();
  }
  return size;
}

}  // namespace

Result<void> live_snapshot_json(const LiveSnapshot& snapshot, std::string& out) {
  auto too_large = [](std::size_t size) {
    return Errf("the live document comes to about {} KiB, past its cap of {} KiB", size >> 10, kLiveDocumentMax >> 10);
  };
  // The guess runs ahead of the text, so most oversized records are turned
  // away before anything is written.
  const std::size_t expected = expected_size(snapshot);
  if (expected > kLiveDocumentMax) return too_large(expected);
  // `out` may already hold text, so the length is measured from here, and an oversized document is
  // cut off again without touching what came before.
  const std::size_t start = out.size();
  TRY(append_document(out, "live document", expected, [&](TextSink& o) { put_record(o, snapshot); }));
  if (const std::size_t size = out.size() - start; size > kLiveDocumentMax) {
    out.resize(start);
    return too_large(size);
  }
  return {};
}

}  // namespace qm::livedoc

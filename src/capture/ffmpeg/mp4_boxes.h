#pragma once
// The boxes of an ISO base media (MP4) file, read in place with a few small
// reads each: what the movie header, the fragments being written and the
// completeness checks of a file look at without a demuxer.
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace qm::capture {

// A big-endian number of `bytes` (at most 8) at the stream's position.
std::optional<std::uint64_t> read_big_endian(std::istream& in, int bytes);

// The same at `at`, the stream's state cleared first.
std::optional<std::uint64_t> read_at(std::istream& in, std::uint64_t at, int bytes);

// An ISO base media box: its four-letter type and where its body lies.
struct Box {
  std::string type;
  std::uint64_t body = 0;
  std::uint64_t end = 0;
};

// The box starting at `at`, which must end by `limit`. A size of 1 is
// followed by a 64-bit size; a size of 0 runs to the limit.
std::optional<Box> box_at(std::istream& in, std::uint64_t at, std::uint64_t limit);

// Calls `each` with the boxes laid end to end in [from, limit) until it
// returns false or a box cannot be read.
template <typename Each>
void boxes_walk(std::istream& in, std::uint64_t from, std::uint64_t limit, Each each) {
  for (std::uint64_t at = from; at < limit;) {
    auto box = box_at(in, at, limit);
    if (!box || !each(*box)) return;
    at = box->end;
  }
}

// The first box of `type` among those laid end to end in [from, limit).
std::optional<Box> box_find(std::istream& in, std::uint64_t from, std::uint64_t limit, std::string_view type);

// The box reached from `outer` through the nested types of `path`.
std::optional<Box> box_descend(std::istream& in, Box outer, std::initializer_list<std::string_view> path);

// The handler type ("vide", "soun", …) of a track.
std::string handler_type(std::istream& in, const Box& track);

}  // namespace qm::capture

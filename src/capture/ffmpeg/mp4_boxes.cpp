/*
 * Finds boxes in an MP4 stream by reading headers and skipping over bodies. Each lookup seeks to
 * an absolute offset, so no call depends on where the last one left the stream. Nested lookups use
 * the body of the box just found as the range for the next search.
 */
#include "capture/ffmpeg/mp4_boxes.h"

namespace qm::capture {

std::optional<std::uint64_t> read_big_endian(std::istream& in, int bytes) {
  unsigned char buffer[8];
  if (!in.read(reinterpret_cast<char*>(buffer), bytes)) return std::nullopt;
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | buffer[i];
  return value;
}

std::optional<std::uint64_t> read_at(std::istream& in, std::uint64_t at, int bytes) {
  // An earlier read past the end leaves the fail bit set, and seekg would then do nothing.
  in.clear();
  in.seekg(static_cast<std::streamoff>(at));
  return read_big_endian(in, bytes);
}

std::optional<Box> box_at(std::istream& in, std::uint64_t at, std::uint64_t limit) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(at));
  auto size = read_big_endian(in, 4);
  std::string type(4, '\0');
  if (!size || !in.read(type.data(), 4)) return std::nullopt;
  std::uint64_t header = 8;
  if (*size == 1) {
    size = read_big_endian(in, 8);
    if (!size) return std::nullopt;
    header = 16;
  } else if (*size == 0) {
    size = limit - at;
  }
  // A size below the header would stall or reverse boxes_walk. Subtracting avoids overflow in at +
  // size, but needs at <= limit. A 24-byte box at 100 gives body 108, end 124.
  if (*size < header || *size > limit - at) return std::nullopt;
  return Box{std::move(type), at + header, at + *size};
}

std::optional<Box> box_find(std::istream& in, std::uint64_t from, std::uint64_t limit, std::string_view type) {
  std::optional<Box> found;
  boxes_walk(in, from, limit, [&](const Box& box) {
    if (box.type == type) found = box;
    return !found;
  });
  return found;
}

std::optional<Box> box_descend(std::istream& in, Box outer, std::initializer_list<std::string_view> path) {
  for (std::string_view type : path) {
    auto inner = box_find(in, outer.body, outer.end, type);
    if (!inner) return std::nullopt;
    outer = std::move(*inner);
  }
  return outer;
}

std::string handler_type(std::istream& in, const Box& track) {
  auto handler = box_descend(in, track, {"mdia", "hdlr"});
  std::string type(4, '\0');
  // The type follows 4 bytes of version and flags and 4 more, so it takes bytes 8 to 11.
  if (!handler || handler->end - handler->body < 12) return {};
  in.clear();
  in.seekg(static_cast<std::streamoff>(handler->body + 8));
  if (!in.read(type.data(), 4)) return {};
  return type;
}

}  // namespace qm::capture

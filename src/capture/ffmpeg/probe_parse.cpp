// The parsers of probe.h: line rules over ffmpeg's stream description.
#include <charconv>
#include <cstdint>

#include "capture/ffmpeg/probe.h"
#include "util/text.h"

namespace qm::capture {
namespace {

// The length of the white space (Unicode's, in UTF-8) at the start of `text`.
std::size_t space_prefix(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and match none
    // of the values below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const std::size_t left = text.size() - at;
    std::size_t width = 0;
    unsigned char b0 = byte(0);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0d)) width = 1;
    else if (b0 == 0xc2 && left >= 2 && (byte(1) == 0x85 || byte(1) == 0xa0)) width = 2;  // U+0085, U+00A0
    else if (b0 == 0xe1 && left >= 3 && byte(1) == 0x9a && byte(2) == 0x80) width = 3;    // U+1680
    else if (b0 == 0xe2 && left >= 3) {
      unsigned char b1 = byte(1), b2 = byte(2);
      if (b1 == 0x80 && (b2 <= 0x8a || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf)) width = 3;  // U+2000–200A, 2028, 2029, 202F
      else if (b1 == 0x81 && b2 == 0x9f) width = 3;                                        // U+205F
    } else if (b0 == 0xe3 && left >= 3 && byte(1) == 0x80 && byte(2) == 0x80) width = 3;  // U+3000
    // Also reached for a sequence cut off by the end of the text, as the checks on `left` leave
    // its width at 0.
    if (width == 0) break;
    at += width;
  }
  return at;
}

// The same at the end.
std::size_t space_suffix(std::string_view text) {
  std::size_t cut = 0;
  while (cut < text.size()) {
    std::string_view rest = text.substr(0, text.size() - cut);
    std::size_t width = 0;
    // UTF-8 cannot be matched backwards by its last byte alone, so tails of 1 to 3 bytes are tried
    // until one is exactly white space. For U+00A0 (c2 a0) the tail a0 fails and c2 a0 matches,
    // while the 85 that ends another character is left alone.
    for (std::size_t w = 1; w <= 3 && w <= rest.size(); ++w)
      if (space_prefix(rest.substr(rest.size() - w)) == w) {
        width = w;
        break;
      }
    if (width == 0) break;
    cut += width;
  }
  return cut;
}

std::string_view trim_start(std::string_view text) { return text.substr(space_prefix(text)); }
std::string_view trim_both(std::string_view text) {
  text = trim_start(text);
  return text.substr(0, text.size() - space_suffix(text));
}

// Digits with an optional leading "+"; nothing for other text or overflow.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  // std::from_chars does not take a leading plus itself.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "1080p" stops early and gives nothing, and 4294967296 is
  // out of range.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A decimal number as a whole text ("+" allowed, as are "inf" and "nan").
std::optional<double> parse_f64(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    // With the plus gone, "+-5" would otherwise be read as -5.
    if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Keeps empty parts: "a,,b" gives three, and an empty text gives one empty part. The parts are
// views into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one step past the last character so that the part after the final separator is added too.
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

// "1920x1080 [SAR 1:1 DAR 16:9]" gives 1920 by 1080; "0x31637661" (a codec
// tag) gives nothing, as neither side may be 0.
std::optional<std::pair<std::uint32_t, std::uint32_t>> piece_size(std::string_view piece) {
  // Drops what follows the size within the same piece; without a blank the whole piece is the
  // token.
  std::string_view token = piece.substr(0, piece.find_first_of(" \t"));
  auto x = token.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto width = parse_u32(token.substr(0, x));
  auto height = parse_u32(token.substr(x + 1));
  if (!width || !height || *width == 0 || *height == 0) return std::nullopt;
  return std::pair{*width, *height};
}

std::optional<double> piece_fps(std::string_view piece) {
  // The 4 taken off below is the length of " fps". "59.94 fps" gives 59.94, while "60 tbr" does
  // not match.
  if (!piece.ends_with(" fps")) return std::nullopt;
  auto fps = parse_f64(trim_both(piece.substr(0, piece.size() - 4)));
  // Written as a negated comparison so that "nan", which parse_f64 lets through, is refused too;
  // `*fps <= 0` would be false for it.
  if (!fps || !(*fps > 0)) return std::nullopt;
  return fps;
}

std::optional<VideoFacts> video_line_read(std::string_view line) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
  std::optional<double> fps;
  // Commas inside parentheses split as well, which does no harm: a piece that is neither a size
  // nor a rate is passed over, and the first match of each kind stays.
  for (std::string_view raw : split(line, ',')) {
    std::string_view piece = trim_both(raw);
    if (!size) size = piece_size(piece);
    if (!fps) fps = piece_fps(piece);
  }
  // A picture without a frame rate gives nothing, which lets streams_parse try the next video
  // stream.
  if (!size || !fps) return std::nullopt;
  return VideoFacts{size->first, size->second, *fps};
}

// Which keys name an audio track: every key a reader may meet, or only the
// one an MP4 written by ffmpeg keeps.
enum class TitleKeys { Any, HandlerName };

// Ranks a key as a source for the title, higher being better. 0 means unusable: the caller starts
// at rank 0 and takes only what exceeds it.
int title_rank(std::string_view key, std::string_view value, TitleKeys keys) {
  if (keys == TitleKeys::HandlerName && key != "handler_name") return 0;
  if (key == "title") return 3;
  if (key == "name") return 2;
  // The muxer's default handler name says nothing about the track.
  if (key == "handler_name") return iequals_ascii(value, "SoundHandler") ? 0 : 1;
  return 0;
}

MediaProbe streams_parse(std::string_view text, TitleKeys keys) {
  MediaProbe probe;
  // `in_audio` tells whether the current line may be metadata of the last audio stream, and `rank`
  // how good the title stored for that stream is.
  bool in_audio = false;
  int rank = 0;
  for (std::string_view line : split(text, '\n')) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string_view t = trim_start(line);
    if (t.starts_with("Stream #")) {
      if (t.find(": Video:") != std::string_view::npos) {
        in_audio = false;
        if (!probe.video) probe.video = video_line_read(t);
      } else if (t.find(": Audio:") != std::string_view::npos) {
        // Added at the stream's own line, before its metadata, so an untitled stream still holds
        // its place and the indexes match ffmpeg's order.
        probe.audio_titles.emplace_back();
        rank = 0;
        in_audio = true;
      } else {
        in_audio = false;
      }
      continue;
    }
    if (!in_audio) continue;
    // Cuts at the first colon only, so "title : Mic: left" keeps "Mic: left" as its value.
    if (auto colon = t.find(':'); colon != std::string_view::npos) {
      std::string_view key = trim_both(t.substr(0, colon));
      std::string_view value = trim_both(t.substr(colon + 1));
      int key_rank = title_rank(key, value, keys);
      // Makes the order of the keys irrelevant: a "title" replaces an earlier "name", and a later
      // "name" does not replace it. Between equal keys the first one stays. An empty value does
      // not raise the rank, so a lesser key can still give the title.
      if (key_rank > rank && !value.empty()) {
        probe.audio_titles.back() = std::string(value);
        rank = key_rank;
      }
    }
    // ffmpeg indents a stream's metadata by six spaces under its
    // "Metadata:" line; anything less ends the block.
    in_audio = line.starts_with("      ") || t.starts_with("Metadata:");
  }
  return probe;
}

}  // namespace

MediaProbe media_probe_parse(std::string_view text) {
  MediaProbe probe = streams_parse(text, TitleKeys::Any);
  probe.duration = media_duration_parse(text);
  return probe;
}

MediaProbe mp4_output_streams_parse(std::string_view text, int index) {
  // The comma ends the number, so output 1 does not match "Output #10,".
  const std::string heading = "Output #" + std::to_string(index) + ",";
  std::size_t at = text.starts_with(heading) ? 0 : text.find("\n" + heading);
  if (at == std::string_view::npos) return {};
  if (at != 0) ++at;
  // The block is the heading and the indented lines below it.
  std::size_t end = text.find('\n', at);
  // A newline with a space after it stays inside the block. The first line that starts otherwise
  // ends it, which keeps the streams of a later output out of the result.
  while (end != std::string_view::npos && end + 1 < text.size() && text[end + 1] == ' ')
    end = text.find('\n', end + 1);
  return streams_parse(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at),
                       TitleKeys::HandlerName);
}

std::string ffmpeg_info_lines(std::string_view text) {
  constexpr std::string_view kTag = "[info] ";
  std::string out;
  // Enough for the whole result: a kept line loses its 7-character tag and gains at most a
  // newline.
  out.reserve(text.size());
  for (std::string_view line : split(text, '\n')) {
    // Also drops the empty part that split gives after a final newline, so no blank line is added.
    if (!line.starts_with(kTag)) continue;
    out.append(line.substr(kTag.size()));
    out.push_back('\n');
  }
  return out;
}

std::optional<double> media_duration_parse(std::string_view text) {
  // The first mention counts, so in the log of a whole run this is the input described first.
  auto at = text.find("Duration:");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(at + 9);
  std::string_view field = trim_both(rest.substr(0, rest.find(',')));
  if (field.empty() || field.starts_with("N/A")) return std::nullopt;
  double total = 0;
  for (std::string_view part : split(field, ':')) {
    auto value = parse_f64(part);
    if (!value) return std::nullopt;
    // Each part moves the earlier ones up by a factor of 60: "00:01:30.50" goes 0, 1, 90.5. The
    // number of parts is not fixed, so "01:30" gives 90.
    total = total * 60 + *value;
  }
  return total;
}

}  // namespace qm::capture

#pragma once
// A quick walk over JSON text that keeps to the plain forms stored records
// use: ASCII strings without escapes, whole numbers of up to 18 digits,
// decimals, true, false, null. It feeds a SAX handler as nlohmann's parser
// would; on anything else (an escape, a byte beyond ASCII, a long number,
// text that does not parse) it gives up, and the caller hands the text to
// the full parser with a fresh handler, so only plain text takes this way.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::ingest {

enum class PlainScan {
  Parsed,   // the whole text was plain and parsed; the handler saw all of it
  Stopped,  // the handler stopped the parse (a callback returned false)
  NotPlain  // given up: what the handler saw must be thrown away
};

template <typename Sax>
class PlainJsonScanner {
 public:
  PlainJsonScanner(std::string_view text, Sax& sax) : text_(text), sax_(sax) {}

  PlainScan run() {
    skip_space();
    if (!value()) return outcome_;
    skip_space();
    return at_ < text_.size() ? PlainScan::NotPlain : PlainScan::Parsed;
  }

 private:
  static constexpr int kDeepest = 64;

  void skip_space() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      ++at_;
    }
  }

  bool give_up() {
    outcome_ = PlainScan::NotPlain;
    return false;
  }
  bool told(bool go_on) {
    if (!go_on) outcome_ = PlainScan::Stopped;
    return go_on;
  }

  // A string's contents into `into`, the quote at at_ and its closing one taken.
  bool string_into(std::string& into) {
    const std::size_t start = ++at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        into.assign(text_.data() + start, at_ - start);
        ++at_;
        return true;
      }
      if (c == '\\' || c < 0x20 || c >= 0x80) return give_up();
      ++at_;
    }
    return give_up();
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  bool number() {
    const std::size_t start = at_;
    const bool negative = text_[at_] == '-';
    if (negative) ++at_;
    if (at_ >= text_.size() || !digit(text_[at_])) return give_up();
    if (text_[at_] == '0') ++at_;
    else
      while (at_ < text_.size() && digit(text_[at_])) ++at_;
    const std::size_t whole_end = at_;
    bool fraction = false;
    if (at_ < text_.size() && text_[at_] == '.') {
      fraction = true;
      ++at_;
      if (at_ >= text_.size() || !digit(text_[at_])) return give_up();
      while (at_ < text_.size() && digit(text_[at_])) ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      fraction = true;
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (at_ >= text_.size() || !digit(text_[at_])) return give_up();
      while (at_ < text_.size() && digit(text_[at_])) ++at_;
    }
    if (fraction) {
      double value = 0;
      const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value);
      if (error != std::errc() || end != text_.data() + at_) return give_up();
      return told(sax_.number_float(value, scratch_));
    }
    const std::size_t digits_start = start + (negative ? 1 : 0);
    if (whole_end - digits_start > 18) return give_up();
    std::int64_t value = 0;
    for (std::size_t i = digits_start; i < whole_end; ++i) value = value * 10 + (text_[i] - '0');
    if (negative) return told(sax_.number_integer(-value));
    return told(sax_.number_unsigned(static_cast<std::uint64_t>(value)));
  }

  bool word(std::string_view expected) {
    if (text_.substr(at_, expected.size()) != expected) return give_up();
    at_ += expected.size();
    return true;
  }

  bool value() {
    if (at_ >= text_.size()) return give_up();
    switch (text_[at_]) {
      case '{': return object();
      case '[': return array();
      case '"': return string_into(scratch_) && told(sax_.string(scratch_));
      case 't': return word("true") && told(sax_.boolean(true));
      case 'f': return word("false") && told(sax_.boolean(false));
      case 'n': return word("null") && told(sax_.null());
      default:
        if (text_[at_] == '-' || digit(text_[at_])) return number();
        return give_up();
    }
  }

  // What follows the opening brace or bracket at at_, or a member or an
  // element: `closer` (the container ends), a comma, or text to give up on.
  enum class Next { Item, Closed, Broken };
  Next opened(char closer) {
    ++at_;
    skip_space();
    return at_ < text_.size() && text_[at_] == closer ? closed() : Next::Item;
  }
  Next after_item(char closer) {
    skip_space();
    if (at_ >= text_.size()) return Next::Broken;
    if (text_[at_] == ',') {
      ++at_;
      skip_space();
      return Next::Item;
    }
    return text_[at_] == closer ? closed() : Next::Broken;
  }
  Next closed() {
    ++at_;
    --depth_;
    return Next::Closed;
  }

  bool object() {
    if (++depth_ > kDeepest) return give_up();
    if (!told(sax_.start_object(static_cast<std::size_t>(-1)))) return false;
    for (Next next = opened('}');; next = after_item('}')) {
      if (next == Next::Closed) return told(sax_.end_object());
      if (next == Next::Broken || at_ >= text_.size() || text_[at_] != '"') return give_up();
      if (!string_into(key_) || !told(sax_.key(key_))) return false;
      skip_space();
      if (at_ >= text_.size() || text_[at_] != ':') return give_up();
      ++at_;
      skip_space();
      if (!value()) return false;
    }
  }

  bool array() {
    if (++depth_ > kDeepest) return give_up();
    if (!told(sax_.start_array(static_cast<std::size_t>(-1)))) return false;
    for (Next next = opened(']');; next = after_item(']')) {
      if (next == Next::Closed) return told(sax_.end_array());
      if (next == Next::Broken || !value()) return next == Next::Broken ? give_up() : false;
    }
  }

  std::string_view text_;
  Sax& sax_;
  std::size_t at_ = 0;
  int depth_ = 0;
  PlainScan outcome_ = PlainScan::NotPlain;
  std::string key_;
  std::string scratch_;
};

}  // namespace qm::ingest

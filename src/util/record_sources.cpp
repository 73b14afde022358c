// The two sources of parser events: stored text through nlohmann's SAX
// interface, and an already parsed document walked with an explicit stack.
#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "util/record_codec.h"

namespace qm::record {
namespace {

// How far the parser has read, kept by the iterator it reads through: the
// parser reports positions only for its own syntax errors.
struct ReadProgress {
  const char* begin = nullptr;
  const char* end = nullptr;
  const char* next = nullptr;  // one past the last character handed out
  // Set when an iterator is compared at the end of the text, which is how the parser finds that no
  // character follows.
  bool reached_end = false;
};

// The parser copies its iterators, so the position lives in a ReadProgress that the copies share
// by pointer; it must outlive them.
class TrackedIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackedIterator(const char* at, ReadProgress* progress) : at_(at), progress_(progress) {}

  reference operator*() const { return *at_; }
  TrackedIterator& operator++() {
    progress_->next = ++at_;
    return *this;
  }
  TrackedIterator operator++(int) {
    TrackedIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackedIterator& other) const {
    bool equal = at_ == other.at_;
    // The end is never stepped over, only compared with, so this comparison is the one place to
    // notice it.
    if (equal && at_ == progress_->end) progress_->reached_end = true;
    return equal;
  }
  bool operator!=(const TrackedIterator& other) const { return !(*this == other); }

 private:
  const char* at_;
  ReadProgress* progress_;
};

// " at line L column C" for the first `length` characters of the text: the
// 1-based line, and the column of the last of those characters.
std::string position_text(std::string_view text, std::size_t length) {
  length = std::min(length, text.size());
  std::string_view read = text.substr(0, length);
  std::size_t line = 1 + static_cast<std::size_t>(std::count(read.begin(), read.end(), '\n'));
  std::size_t line_start = read.rfind('\n');
  std::size_t column = line_start == std::string_view::npos ? length : length - line_start - 1;
  return fmt::format(" at line {} column {}", line, column);
}

// nlohmann's message without its prefix and without the bytes it last read,
// which need not be valid UTF-8.
std::string syntax_message(const std::string& what) {
  std::string message = what;
  if (std::size_t at = message.find("syntax error"); at != std::string::npos) message.erase(0, at);
  if (std::size_t at = message.find("; last read: '"); at != std::string::npos) {
    // The last "; expected " is taken, as the quoted bytes could hold the same words. "invalid
    // literal; last read: 'x'; expected '}'" becomes "invalid literal; expected '}'"; with no
    // expected part, the rest of the message goes.
    std::size_t expected = message.rfind("; expected ");
    message.erase(at, expected != std::string::npos && expected > at ? expected - at : std::string::npos);
  }
  return message;
}

// Passes each parser event on to the decoder. Returning false stops the parser, so error_ holds
// the first failure, with its position in the text.
class TextEvents final : public nlohmann::json_sax<Json> {
 public:
  TextEvents(Decoder& decoder, std::string_view text, ReadProgress& progress)
      : decoder_(decoder), text_(text), progress_(progress) {}

  bool null() override { return fed(decoder_.scalar(Scalar{}), false); }
  bool boolean(bool value) override {
    return fed(decoder_.scalar(Scalar{.kind = Scalar::Kind::boolean, .boolean = value}), false);
  }
  bool number_integer(number_integer_t value) override {
    return fed(decoder_.scalar(Scalar{.kind = Scalar::Kind::integer, .integer = value}), true);
  }
  bool number_unsigned(number_unsigned_t value) override {
    return fed(decoder_.scalar(Scalar{.kind = Scalar::Kind::unsigned_integer, .unsigned_integer = value}), true);
  }
  bool number_float(number_float_t value, const string_t& written) override {
    return fed(decoder_.scalar(Scalar{.kind = Scalar::Kind::floating, .floating = value, .text = written}), true);
  }
  bool string(string_t& value) override {
    return fed(decoder_.scalar(Scalar{.kind = Scalar::Kind::string, .text = value}), false);
  }
  bool binary(binary_t&) override { return fed(Err("binary values are not JSON"), false); }
  bool start_object(std::size_t) override { return fed(decoder_.open(Container::object), false); }
  bool key(string_t& key) override { return fed(decoder_.key(key), false); }
  bool end_object() override { return fed(decoder_.close(), false); }
  bool start_array(std::size_t) override { return fed(decoder_.open(Container::array), false); }
  bool end_array() override { return fed(decoder_.close(), false); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    std::string message = decoder_.complete() ? "trailing characters" : syntax_message(error.what());
    error_ = message + position_text(text_, position);
    return false;
  }

  std::optional<std::string> take_error() { return std::move(error_); }

 private:
  // A number is over only once the parser has seen the character after it,
  // which it then gives back; that character does not count as read.
  bool fed(Result<void> result, bool number) {
    if (result) return true;
    std::size_t read = static_cast<std::size_t>(progress_.next - progress_.begin);
    // For {"a":12} with 12 refused, the parser has already taken the closing brace, so 8
    // characters become 7, the column of the 2. When the number ends the text, nothing was taken
    // after it and the count stands.
    if (number && !progress_.reached_end && read > 0) --read;
    error_ = result.error() + position_text(text_, read);
    return false;
  }

  Decoder& decoder_;
  std::string_view text_;
  ReadProgress& progress_;
  std::optional<std::string> error_;
};

Result<void> feed_scalar(Decoder& decoder, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return decoder.scalar(Scalar{});
    case Json::value_t::boolean:
      return decoder.scalar(Scalar{.kind = Scalar::Kind::boolean, .boolean = value.get<bool>()});
    case Json::value_t::number_integer:
      return decoder.scalar(Scalar{.kind = Scalar::Kind::integer, .integer = value.get<std::int64_t>()});
    case Json::value_t::number_unsigned:
      return decoder.scalar(
          Scalar{.kind = Scalar::Kind::unsigned_integer, .unsigned_integer = value.get<std::uint64_t>()});
    case Json::value_t::number_float:
      return decoder.scalar(Scalar{.kind = Scalar::Kind::floating, .floating = value.get<double>()});
    case Json::value_t::string:
      return decoder.scalar(Scalar{.kind = Scalar::Kind::string, .text = value.get_ref<const std::string&>()});
    // Objects and arrays do not get here, since feed_document opens them itself.
    default: return Err("binary values are not JSON");
  }
}

// Walks the document depth first with a stack of open containers.
Result<void> feed_document(Decoder& decoder, const Json& document) {
  struct Open {
    const Json* container;
    Json::const_iterator next;
  };
  // Kept on the heap, so a deep document does not use up the call stack, even inside skipped parts
  // that the depth limit may not count.
  std::vector<Open> open;
  auto enter = [&](const Json& value) -> Result<void> {
    if (!value.is_structured()) return feed_scalar(decoder, value);
    TRY(decoder.open(value.is_object() ? Container::object : Container::array));
    // Pushed only after the decoder has accepted the container, so each entry has one close to
    // send.
    open.push_back(Open{&value, value.cbegin()});
    return Ok();
  };
  TRY(enter(document));
  while (!open.empty()) {
    Open& top = open.back();
    if (top.next == top.container->cend()) {
      open.pop_back();
      TRY(decoder.close());
      continue;
    }
    // Advanced before enter, whose push_back may move the stack's entries and leave top dangling.
    // {"a":[1]} is sent as open, key a, open, scalar 1, close, close.
    Json::const_iterator at = top.next++;
    if (top.container->is_object()) TRY(decoder.key(at.key()));
    TRY(enter(*at));
  }
  return Ok();
}

}  // namespace

// The value is filled while events arrive, so an error may leave it partly written. A walk that
// succeeds has closed each container it opened, so complete() is not asked. Exceptions come back
// as errors.
Result<void> read_into(const Codec& codec, void* value, const Json& document, ReadLimits limits) {
  try {
    Decoder decoder(codec, value, limits);
    return feed_document(decoder, document);
  } catch (const std::exception& error) {
    return Err(error.what());
  }
}

Result<void> read_into(const Codec& codec, void* value, JsonText text, ReadLimits limits) {
  try {
    Decoder decoder(codec, value, limits);
    // Shared by both iterators and by the event handler, so it is declared before them and lives
    // until the parse ends.
    ReadProgress progress{text.text.data(), text.text.data() + text.text.size(), text.text.data()};
    TextEvents events(decoder, text.text, progress);
    TrackedIterator first(progress.begin, &progress), last(progress.end, &progress);
    if (!Json::sax_parse(first, last, &events)) {
      if (auto error = events.take_error()) return Err(std::move(*error));
      return Err("the text does not read");
    }
    // A parse that succeeds must also have left the decoder with its root value read and no
    // container open.
    if (!decoder.complete()) return Err("the text does not read");
    return Ok();
  } catch (const std::exception& error) {
    return Err(error.what());
  }
}

}  // namespace qm::record
